/*
 * Checks a new editor's state, the window's return to the top, and the scan for the last line
 * holding text. The scan leaves its answer in max_i, -1 when the whole grid is empty, and puts
 * test_char back to 'z'. The cases write straight into the grid, so no file or key takes part.
 */
#include "editor/buffer.h"

#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace belz::editor {
namespace {

TEST(EditorBuffer, StartsEmptyWithTheEntryState) {
  Editor e;
  for (int line = 0; line < kLines; ++line) {
    for (int column = 0; column < kCells; ++column) ASSERT_EQ(e.cell(line, column), kEmpty);
  }
  // The line buffer starts as spaces, unlike the grid, whose cells start as kEmpty.
  for (unsigned char cell : e.line_buffer) EXPECT_EQ(cell, ' ');
  EXPECT_EQ(e.max_i, 0);
  EXPECT_EQ(e.saved, 0);
  EXPECT_EQ(e.test_char, 'z');
  EXPECT_TRUE(cursor_invariants_hold(e));
}

TEST(EditorBuffer, ResetWindowPutsTheCursorOnTheFirstCell) {
  EditorWorld world;
  world.place(290, 17, 12);
  world.editor.reset_window();
  EXPECT_EQ(world.editor.pointer_low, 0);
  EXPECT_EQ(world.editor.pointer_high, 21);
  EXPECT_EQ(world.editor.x, 1);
  EXPECT_EQ(world.editor.y, 3);
  EXPECT_EQ(world.editor.i, 0);
  EXPECT_EQ(world.editor.j, 0);
}

TEST(TrailingLineScan, FindsTheLastLineHoldingText) {
  const struct {
    const char* name;
    int line;
    int column;
    unsigned char cell;
    int max_i;
  } cases[] = {
      {"an empty buffer", -1, 0, 0, -1},
      {"text in column 0 of line 5", 5, 0, 'x', 5},
      {"text in column 79 of line 299", 299, 79, 'x', 299},
      {"text in column 0 of line 0", 0, 0, 'x', 0},
      {"a space counts as text", 7, 40, ' ', 7},
      {"a control character counts as text", 9, 3, '\x1b', 9},
      {"a cell holding 1 is empty", 7, 40, kEmpty, -1},
  };
  for (const auto& c : cases) {
    Editor e;
    if (c.line >= 0) e.cell(c.line, c.column) = c.cell;
    // Any value but 'z' will do here, to show that the scan itself sets it.
    e.test_char = 'q';
    trailing_line_scan(e);
    EXPECT_EQ(e.max_i, c.max_i) << c.name;
    EXPECT_EQ(e.test_char, 'z') << c.name;
  }
}

TEST(TrailingLineScan, TakesTheLastOfSeveralLines) {
  Editor e;
  // Written out of order, so that the greatest line must win and not the latest write.
  e.cell(2, 10) = 'a';
  e.cell(40, 79) = 'b';
  e.cell(12, 0) = 'c';
  trailing_line_scan(e);
  EXPECT_EQ(e.max_i, 40);
}

}  // namespace
}  // namespace belz::editor
