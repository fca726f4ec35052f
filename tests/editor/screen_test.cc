// The editing screen as the user sees it while it waits for a key.
#include "editor/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "editor_fixture.h"

namespace belz::editor {
namespace {

// Runs the editing screen over the keys and stops it at the next wait for
// a key that the script does not hold.
void run_screen_until_waiting(EditorWorld& world) {
  // A script without Esc leaves the screen waiting for more keys, so the call is wrapped to stop
  // there. The test that types Esc calls editing_screen directly instead.
  testing::run_until_waiting([&] { editing_screen(world.session.console, world.editor); });
}

// Rows and columns read through this count from 1, while session.rows() counts from 0: the text in
// rows()[2] stands on cursor row 3.
const console::Screen& seen(const EditorWorld& world) { return world.session.keys.shown(); }

TEST(EditingScreen, ShowsTheHeaderTheWindowAndTheStatusRows) {
  EditorWorld world;
  world.put(0, "first line");
  world.put(20, "line 21");
  world.put(21, "line 22 is below the window");
  run_screen_until_waiting(world);
  auto rows = world.session.rows();
  EXPECT_EQ(rows[0], "Hit  'Esc'  to exit editor screen...");
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[2], "first line");
  EXPECT_EQ(rows[22], "line 21");
  EXPECT_EQ(rows[23], "");
  EXPECT_EQ(rows[24], "Position = 1     Line = 1");
  EXPECT_EQ(seen(world).cursor_column(), 1);
  EXPECT_EQ(seen(world).cursor_row(), 3);
}

TEST(EditingScreen, FirstDrawingLeavesTheCursorShapeAlone) {
  EditorWorld world;
  world.session.console.cursor_shape(console::CursorShape::hidden);
  run_screen_until_waiting(world);
  EXPECT_EQ(seen(world).cursor_shape(), console::CursorShape::hidden);
}

TEST(EditingScreen, StatusRowShowsThePlaceAfterTheLastKey) {
  const struct {
    const char* keys;
    const char* status;
    int column;
    int row;
  } cases[] = {
      {"abc", "Position = 4     Line = 1", 4, 3},
      {"ab\rc", "Position = 2     Line = 2", 2, 4},
      {"\t\t", "Position = 18     Line = 1", 18, 3},
      {"\b", "Position = 80     Line = 1", 80, 3},
  };
  for (const auto& c : cases) {
    EditorWorld world;
    world.session.keys.type(c.keys);
    run_screen_until_waiting(world);
    EXPECT_EQ(world.session.rows()[24], c.status) << c.keys;
    EXPECT_EQ(seen(world).cursor_column(), c.column) << c.keys;
    EXPECT_EQ(seen(world).cursor_row(), c.row) << c.keys;
  }
}

TEST(EditingScreen, TypedTextShowsWhereItWasTyped) {
  EditorWorld world;
  world.session.keys.type("Hello\rworld");
  run_screen_until_waiting(world);
  EXPECT_EQ(world.session.rows()[2], "Hello");
  EXPECT_EQ(world.session.rows()[3], "world");
  EXPECT_EQ(world.line(0), cells("Hello"));
  EXPECT_EQ(world.line(1), cells("world"));
}

TEST(EditingScreen, LastLineNoticeIsShownOnLine300) {
  EditorWorld world;
  for (int n = 0; n < 14; ++n) world.session.keys.press(console::key::kPgDn);
  world.session.keys.press(console::key::kRight);
  run_screen_until_waiting(world);
  EXPECT_EQ(world.session.rows()[23], "Now on Last Line...");
  EXPECT_EQ(world.session.rows()[24], "Position = 2     Line = 300");
  EXPECT_EQ(seen(world).cursor_row(), 23);
}

TEST(EditingScreen, LastLineNoticeIsBlankedOnLeavingLine300) {
  EditorWorld world;
  for (int n = 0; n < 14; ++n) world.session.keys.press(console::key::kPgDn);
  world.session.keys.press(console::key::kUp);
  run_screen_until_waiting(world);
  EXPECT_EQ(world.session.rows()[23], "");
  EXPECT_EQ(world.session.rows()[24], "Position = 1     Line = 299");
}

TEST(EditingScreen, PositionShowsColumns1To80) {
  EditorWorld world;
  world.session.keys.press(console::key::kLeft);
  run_screen_until_waiting(world);
  EXPECT_EQ(world.session.rows()[24], "Position = 80     Line = 1");
  EXPECT_EQ(seen(world).cursor_column(), 80);
}

TEST(EditingScreen, ControlCharactersInCellsAreDrawnAsOneCellEach) {
  EditorWorld world;
  // The literal is split because a hex escape takes in all hex digits that follow it: "\x1bc"
  // would be read as one character.
  world.put(0,
            "a\tb\x1b"
            "c");
  world.put(1, "next");
  run_screen_until_waiting(world);
  EXPECT_EQ(seen(world).row_text(3), shown("a\tb\x1b"
                                           "c"));
  EXPECT_EQ(world.session.rows()[3], "next");
}

TEST(EditingScreen, EscEndsItAtOnce) {
  EditorWorld world;
  world.session.keys.type(
      "ab\x1b"
      "cd");
  // Esc makes the screen return by itself. The keys "c" and "d" behind it must stay unread, which
  // gives the two keys left.
  editing_screen(world.session.console, world.editor);
  EXPECT_EQ(world.session.keys.keys_left(), 2u);
  EXPECT_EQ(world.line(0), cells("ab"));
}

TEST(EditingScreen, AnExtendedKeyTakesItsSecondCode) {
  EditorWorld world;
  // If the second code of Down were left in the queue, it would be read as a key of its own.
  // Finding "x" alone on the second line shows that both codes were used up by one move.
  world.session.keys.press(console::key::kDown).type("x");
  run_screen_until_waiting(world);
  EXPECT_EQ(world.line(1), cells("x"));
  EXPECT_EQ(world.editor.saved, 1);
}

}  // namespace
}  // namespace belz::editor
