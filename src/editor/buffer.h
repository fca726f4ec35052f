// The editor's buffer and state for one visit of the editor.
//
// The text is a grid of 300 lines of 80 cells, not a list of lines: a line
// always has 80 cells, a cell holding 1 is empty (shown and saved as a space
// but not text), and no cell ever holds a line feed. Cursor and window obey,
// between any two keys of the editing screen:
//   x = j + 1,  i = pointer_low + y - 3,  pointer_high = pointer_low + 21.
#pragma once

#include <array>
#include <cstdint>

namespace belz::editor {

inline constexpr int kLines = 300;
inline constexpr int kCells = 80;
inline constexpr int kWindowLines = 21;
inline constexpr unsigned char kEmpty = 1;
// Holds a value that no key test of the editing screen matches.
inline constexpr signed char kNoKey = 'z';

using Line = std::array<unsigned char, kCells>;

struct Editor {
  // Every cell empty, the state at its entry values.
  Editor();

  std::array<Line, kLines> new_text;
  // The row just before line 0 for the trailing-line scan: all spaces, so
  // the scan ends there at the latest.
  Line line_buffer;

  std::int16_t i = 0;              // buffer line of the cursor, 0-299
  std::int16_t j = 0;              // buffer column of the cursor, 0-79
  std::int16_t x = 1;              // screen column of the cursor, 1-80
  std::int16_t y = 3;              // screen row of the cursor, 3-23
  std::int16_t pointer_low = 0;    // first buffer line shown, 0-279
  std::int16_t pointer_high = 21;  // the line after the last one shown
  // 1 when the text was changed since entry or the last save.
  std::int16_t saved = 0;
  // The last line a save writes; -1 writes none.
  std::int16_t max_i = 0;
  // Open changed the text since the last trailing-line scan, or before
  // any: a save then scans first, so that it writes the file's lines.
  bool opened_since_scan = false;
  // 1 when the window must be redrawn at the end of the current key.
  std::int16_t display = 0;
  // The key code as the editing screen tests it, as a signed 8-bit value.
  signed char test_char = kNoKey;

  unsigned char& cell(int line, int column) {
    return new_text[static_cast<std::size_t>(line)][static_cast<std::size_t>(column)];
  }
  unsigned char cell(int line, int column) const {
    return new_text[static_cast<std::size_t>(line)][static_cast<std::size_t>(column)];
  }
  Line& line(int number) { return new_text[static_cast<std::size_t>(number)]; }

  // Window on lines 0-20, cursor on cell (0, 0): after every menu key.
  void reset_window();
};

// Sets max_i to the last line holding a cell that is not empty (-1 when
// there is none), test_char back to kNoKey and opened_since_scan to false.
void trailing_line_scan(Editor& editor);

// The buffer changes of the editing screen, each on the cursor's line i and
// column j.
// Ins: cells j-78 move one place right, cell 79 is lost, cell j = space.
void insert_cell(Editor& editor);
// Del: cells j+1 to 79 move one place left, cell 79 = space.
void delete_cell(Editor& editor);
// Line removal: lines below i move up one, line 299 becomes empty.
void remove_line(Editor& editor);
// Enter: the line from column j on becomes the start of a new line below,
// which pushes the lines below down and loses line 299; on line 299 the
// part from column j on is lost.
void split_line(Editor& editor);

}  // namespace belz::editor
