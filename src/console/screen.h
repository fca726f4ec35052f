// The 80x25 screen as a value: byte cells, a cursor and its shape.
//
// Output goes at the cursor as on a teletype: after column 80 to column 1 of
// the next row, "\n" to column 1 of the next row, carriage return to column 1
// of the same row, and moving on below row 25 scrolls the screen up one row.
// Every other byte, control codes included, is stored as a cell; how a cell
// looks is the backend's business (code page 437 glyphs in a terminal).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace belz::console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

enum class CursorShape { hidden = 0, normal = 2 };

class Screen {
 public:
  Screen();

  // Blank screen, cursor at column 1, row 1. The cursor shape is kept.
  void clear();
  // Columns 1-80, rows 1-25; values outside are clamped into the screen.
  void place_cursor(int column, int row);
  void set_cursor_shape(CursorShape shape) { shape_ = shape; }

  void put(unsigned char code);
  void write(std::string_view text);

  // Columns and rows count from 1, as everywhere in the program.
  unsigned char cell(int column, int row) const;
  // The 80 cells of a row as bytes.
  std::string row_text(int row) const;
  // The 80 cells of a row with trailing blanks removed: handy in tests.
  std::string row_trimmed(int row) const;
  int cursor_column() const { return column_ + 1; }
  int cursor_row() const { return row_ + 1; }
  CursorShape cursor_shape() const { return shape_; }

  bool operator==(const Screen&) const = default;

 private:
  void new_line();
  // How much of text comes before its first line feed or carriage return.
  static std::size_t plain_length(std::string_view text);
  // Bytes with neither, as cells from the cursor on, row after row.
  void write_plain(const char* text, std::size_t size);

  std::array<unsigned char, kColumns * kRows> cells_;
  int column_ = 0;  // from 0
  int row_ = 0;     // from 0
  CursorShape shape_ = CursorShape::normal;
};

// How many characters from the start of text fill at most `rows` rows of the
// screen when written from the start of a row: a line feed ends a row, a
// carriage return goes back to its start, a full row goes on to the next.
std::size_t screenful_length(std::string_view text, int rows);

}  // namespace belz::console
