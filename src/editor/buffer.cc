#include "editor/buffer.h"

#include <algorithm>

namespace belz::editor {

namespace {

constexpr unsigned char kSpace = ' ';

Line empty_line() {
  Line line;
  line.fill(kEmpty);
  return line;
}

// True when the cell is not empty: the scan's test for text.
bool holds_text(unsigned char cell) { return cell != kEmpty; }

}  // namespace

Editor::Editor() {
  new_text.fill(empty_line());
  line_buffer.fill(kSpace);
}

void Editor::reset_window() {
  pointer_low = 0;
  pointer_high = kWindowLines;
  x = 1;
  y = 3;
  i = 0;
  j = 0;
}

void trailing_line_scan(Editor& editor) {
  editor.max_i = -1;
  for (int line = kLines - 1; line >= 0; --line) {
    const Line& cells = editor.new_text[static_cast<std::size_t>(line)];
    if (std::any_of(cells.begin(), cells.end(), holds_text)) {
      editor.max_i = static_cast<std::int16_t>(line);
      break;
    }
  }
  editor.test_char = kNoKey;
  editor.opened_since_scan = false;
}

void insert_cell(Editor& editor) {
  Line& line = editor.line(editor.i);
  auto at = line.begin() + editor.j;
  std::copy_backward(at, line.end() - 1, line.end());
  *at = kSpace;
}

void delete_cell(Editor& editor) {
  Line& line = editor.line(editor.i);
  std::copy(line.begin() + editor.j + 1, line.end(), line.begin() + editor.j);
  line.back() = kSpace;
}

// The lines below move in one memmove: the address sanitizer of the tests
// and fuzzers checks each copy's bytes once, and so checks one move of the
// whole text faster than 300 copies of a line.
void remove_line(Editor& editor) {
  auto& text = editor.new_text;
  std::move(text.begin() + editor.i + 1, text.end(), text.begin() + editor.i);
  text.back() = empty_line();
}

void split_line(Editor& editor) {
  auto& text = editor.new_text;
  Line& line = editor.line(editor.i);
  auto cut = line.begin() + editor.j;
  if (editor.i < kLines - 1) {
    std::move_backward(text.begin() + editor.i + 1, text.end() - 1, text.end());
    Line& below = editor.line(editor.i + 1);
    below = empty_line();
    std::copy(cut, line.end(), below.begin());
  }
  std::fill(cut, line.end(), kEmpty);
}

}  // namespace belz::editor
