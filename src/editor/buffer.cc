#include "editor/buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

// The text's cells are bytes side by side: one memset, not a copy a line.
Editor::Editor() {
  static_assert(sizeof(new_text) == std::size_t{kLines} * kCells);
  std::memset(new_text.data(), kEmpty, sizeof(new_text));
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

// Lines move eight bytes at a time: a copy of a whole line or of the whole
// text is a memcpy or a memmove, which the address sanitizer of the tests
// and fuzzers checks call by call or runs a byte at a time, while eight
// bytes are one load and one store, checked in place.
void move_line(Line& to, const Line& from) {
  static_assert(kCells % sizeof(std::uint64_t) == 0);
  for (std::size_t at = 0; at < kCells; at += sizeof(std::uint64_t)) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, from.data() + at, sizeof bytes);
    std::memcpy(to.data() + at, &bytes, sizeof bytes);
  }
}

void remove_line(Editor& editor) {
  auto& text = editor.new_text;
  for (auto below = static_cast<std::size_t>(editor.i); below + 1 < text.size(); ++below) {
    move_line(text[below], text[below + 1]);
  }
  text.back() = empty_line();
}

void split_line(Editor& editor) {
  auto& text = editor.new_text;
  Line& line = editor.line(editor.i);
  auto cut = line.begin() + editor.j;
  if (editor.i < kLines - 1) {
    for (auto above = text.size() - 1; above > static_cast<std::size_t>(editor.i) + 1; --above) {
      move_line(text[above], text[above - 1]);
    }
    Line& below = editor.line(editor.i + 1);
    below = empty_line();
    std::copy(cut, line.end(), below.begin());
  }
  std::fill(cut, line.end(), kEmpty);
}

}  // namespace belz::editor
