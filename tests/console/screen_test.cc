/*
 * Checks the grid of 80 columns and 25 rows that text is written to: how bytes fill cells, move
 * the cursor, wrap and scroll, and how much of a text fits into a number of rows. Columns and rows
 * count from 1, and place_cursor takes the column first. Filling the last cell of a row moves the
 * cursor on at once, and the wrapping, scrolling and row-counting tests build on that rule.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace belz::console {
namespace {

TEST(Screen, StartsBlankWithTheCursorHome) {
  Screen screen;
  for (int row = 1; row <= kRows; ++row) EXPECT_EQ(screen.row_text(row), std::string(80, ' '));
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.cursor_row(), 1);
}

TEST(Screen, WrapsAfterColumn80) {
  Screen screen;
  screen.write(std::string(80, 'a') + "b");
  EXPECT_EQ(screen.row_text(1), std::string(80, 'a'));
  EXPECT_EQ(screen.row_trimmed(2), "b");
  EXPECT_EQ(screen.cursor_column(), 2);
  EXPECT_EQ(screen.cursor_row(), 2);
}

TEST(Screen, LineFeedAndCarriageReturn) {
  Screen screen;
  // A line feed also goes back to column 1, so "def" starts its row. A carriage return erases
  // nothing: X replaces the d and "ef" stays.
  screen.write("abc\ndef\rX");
  EXPECT_EQ(screen.row_trimmed(1), "abc");
  EXPECT_EQ(screen.row_trimmed(2), "Xef");
  EXPECT_EQ(screen.cursor_column(), 2);
  EXPECT_EQ(screen.cursor_row(), 2);
}

// A text written at once lands as the same text put a byte at a time,
// from any cursor, across row ends, line feeds, carriage returns and the
// scroll at the bottom.
TEST(Screen, WritingATextIsPuttingItsBytesOneByOne) {
  const std::string window(21 * 80, 'w');
  // From column 80 of row 25 the first character scrolls at once; column 79 leaves two cells
  // before a row's end.
  const std::vector<std::pair<int, int>> starts = {{1, 1}, {79, 3}, {80, 25}, {1, 24}, {40, 12}};
  const std::vector<std::string> texts = {
      window,
      std::string(200, 'a'),
      "ab\ncd\r\rX\n\nY",
      std::string(79, 'b') + "\r\n" + "c",
      std::string(80, 'd') + "\n" + std::string(81, 'e') + "\r",
      std::string(2100, 'f') + "\r" + std::string(30, 'g') + "\n" + "h"};
  for (const auto& [column, row] : starts) {
    for (const std::string& text : texts) {
      Screen written;
      Screen put;
      written.place_cursor(column, row);
      put.place_cursor(column, row);
      written.write(text);
      for (char c : text) put.put(static_cast<unsigned char>(c));
      EXPECT_TRUE(written == put) << column << "," << row << ": " << text.size() << " bytes";
    }
  }
}

TEST(Screen, ScrollsBelowRow25) {
  Screen screen;
  // The line feed after "row 25" scrolls once, which drops "row 1" and leaves row 25 blank.
  for (int row = 1; row <= 25; ++row) screen.write("row " + std::to_string(row) + "\n");
  EXPECT_EQ(screen.row_trimmed(1), "row 2");
  EXPECT_EQ(screen.row_trimmed(24), "row 25");
  EXPECT_EQ(screen.row_trimmed(25), "");
  EXPECT_EQ(screen.cursor_row(), 25);
}

TEST(Screen, WritingTheLastCellScrollsAtOnce) {
  Screen screen;
  screen.place_cursor(80, 25);
  screen.put('z');
  EXPECT_EQ(screen.row_trimmed(24), std::string(79, ' ') + "z");
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.cursor_row(), 25);
}

TEST(Screen, ControlBytesAreCells) {
  Screen screen;
  // Seven bytes take seven cells. The tab is one cell at column 5 and does not jump to a stop; the
  // console's echo does that for typed keys.
  screen.write(std::string("\x1b[2J\t\x07\x01", 7));
  EXPECT_EQ(screen.cell(1, 1), 0x1b);
  EXPECT_EQ(screen.cell(5, 1), '\t');
  EXPECT_EQ(screen.cell(7, 1), 0x01);
  EXPECT_EQ(screen.cursor_column(), 8);
}

TEST(Screen, ClearBlanksAndHomesButKeepsTheCursorShape) {
  Screen screen;
  screen.write("text");
  screen.set_cursor_shape(CursorShape::hidden);
  screen.clear();
  EXPECT_EQ(screen.row_trimmed(1), "");
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.cursor_shape(), CursorShape::hidden);
}

TEST(Screen, PlaceCursorClampsIntoTheScreen) {
  Screen screen;
  // Each coordinate is clamped by itself, so one that is out of range does not disturb the other.
  screen.place_cursor(81, 0);
  EXPECT_EQ(screen.cursor_column(), 80);
  EXPECT_EQ(screen.cursor_row(), 1);
  screen.place_cursor(0, 30);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.cursor_row(), 25);
}

struct ScreenfulCase {
  std::string text;
  int rows;
  // How many bytes from the start of the text fit, counting line feeds and carriage returns.
  std::size_t length;
};

TEST(ScreenfulLength, CountsRowsAsTheScreenFillsThem) {
  const std::string row(80, 'x');
  // In "a\nb\nc" with two rows the second line feed still belongs to row 2, so four bytes fit and
  // "c" would open a third row. With no rows nothing fits, whatever the text.
  const std::vector<ScreenfulCase> cases = {
      {"", 3, 0},
      {"abc", 0, 0},
      {"abc", 1, 3},
      {row, 1, 80},
      {row + "y", 1, 80},
      {row + "y", 2, 81},
      {"a\nb\nc", 2, 4},
      {"a\nb\nc", 3, 5},
      {"\n\n\n", 2, 2},
      {row + "\n", 1, 80},  // a full row has moved on already: the line feed is a row of its own
      {row + "\n", 2, 81},
      {"ab\rcd\nx", 1, 6},  // a carriage return starts the row again
      {std::string(5000, 'e'), 23, 23 * 80},
  };
  for (const auto& c : cases) {
    // Texts run up to 5000 bytes, so a failure shows just the first 20.
    EXPECT_EQ(screenful_length(c.text, c.rows), c.length)
        << ::testing::PrintToString(c.text.substr(0, 20)) << " in " << c.rows << " rows";
  }
}

}  // namespace
}  // namespace belz::console
