/*
 * Gives the editor's tests padded lines to compare with, and the means to set up an editor, press
 * keys and read its grid. Drawing and keys go through the session's console, while text is put
 * into the buffer and read from it directly. The two paddings keep an empty cell, kEmpty, apart
 * from a space, a difference that Open and Save depend on.
 */
#include "editor_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

#include "editor/keys.h"
#include "editor/window.h"

namespace belz::editor {

std::vector<Key> repeat(Key key, int times) {
  return std::vector<Key>(static_cast<std::size_t>(times), key);
}

std::string cells(std::string_view text) {
  std::string line(text);
  // The resize also cuts: characters past the 80th are dropped.
  line.resize(kCells, static_cast<char>(kEmpty));
  return line;
}

std::string shown(std::string_view text) {
  std::string line(text);
  line.resize(kCells, ' ');
  return line;
}

void EditorWorld::place(int line, int column, int row) {
  editor.i = static_cast<std::int16_t>(line - 1);
  editor.j = static_cast<std::int16_t>(column - 1);
  editor.x = static_cast<std::int16_t>(column);
  editor.y = static_cast<std::int16_t>(row);
  editor.pointer_low = static_cast<std::int16_t>(line - 1 - (row - 3));
  editor.pointer_high = static_cast<std::int16_t>(editor.pointer_low + kWindowLines);
}

void EditorWorld::draw() {
  draw_window(session.console, editor);
  show_status(session.console, editor);
}

void EditorWorld::apply(const std::vector<Key>& keys) {
  for (Key key : keys) apply_key(session.console, editor, key.first, key.second);
}

void EditorWorld::put(int line, std::string_view text) {
  for (std::size_t c = 0; c < text.size(); ++c) {
    editor.cell(line, static_cast<int>(c)) = static_cast<unsigned char>(text[c]);
  }
  // Makes the next Save look for the last line again, as after an Open, instead of going by the
  // old max_i.
  editor.opened_since_scan = true;
}

std::string EditorWorld::line(int line) const {
  const Line& cells = editor.new_text[static_cast<std::size_t>(line)];
  return std::string(cells.begin(), cells.end());
}

::testing::AssertionResult cursor_invariants_hold(const Editor& e) {
  // Rows 3 to 23 are the window's 21 lines: row 23 shows pointer_low + 20, the last line before
  // pointer_high.
  bool ok = e.x == e.j + 1 && e.i == e.pointer_low + e.y - 3 &&
            e.pointer_high == e.pointer_low + kWindowLines && e.i >= 0 && e.i < kLines &&
            e.j >= 0 && e.j < kCells && e.y >= 3 && e.y <= 23 && e.pointer_low >= 0 &&
            e.pointer_low <= kLines - kWindowLines;
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "i=" << e.i << " j=" << e.j << " x=" << e.x << " y=" << e.y
         << " pointer_low=" << e.pointer_low << " pointer_high=" << e.pointer_high;
}

}  // namespace belz::editor
