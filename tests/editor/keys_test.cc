// The keys of the editing screen, one pass each, through apply_key.
#include "editor/keys.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor_fixture.h"

namespace belz::editor {
namespace {

// Where the cursor stands, counted as the user sees it: line and column as
// the status row shows them, the screen row, and the first line shown.
struct Place {
  int line;
  int column;
  // Rows 3 to 23 of the screen hold the text, 21 lines at a time.
  int row;
  int top;
  bool operator==(const Place&) const = default;
};

// googletest prints a failed comparison through this operator; without it a Place would show up as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Place& p) {
  return out << "line " << p.line << " column " << p.column << " row " << p.row << " top " << p.top;
}

// The editor counts i and pointer_low from 0 but x and y from 1, so only the first and last need
// the added 1.
Place place_of(const Editor& e) { return {e.i + 1, e.x, e.y, e.pointer_low + 1}; }

// A mark on the screen that only a redraw of the window removes.
constexpr int kMarkColumn = 40;
// Row 13 lies among the text rows, and no case below starts or ends on column 40, so a key that
// writes a single cell leaves the mark standing.
constexpr int kMarkRow = 13;

// One row of the table: the keys are applied in order from start, and end and redrawn describe the
// state after the last of them. A case with several keys therefore counts as redrawn if one of
// them redrew the window.
struct CursorCase {
  const char* name;
  Place start;  // its top is implied by line and row
  std::vector<Key> keys;
  Place end;
  bool redrawn;
};

// The cast keeps codes above 127 positive on platforms where char is signed.
Key typed(char c) { return Key{static_cast<unsigned char>(c)}; }

const std::vector<Key> kDownUp = {kPgDn, kPgUp};

const CursorCase kCursorCases[] = {
    {"Right inside a line", {1, 1, 3, 1}, {kRight}, {1, 2, 3, 1}, false},
    {"Left inside a line", {1, 5, 3, 1}, {kLeft}, {1, 4, 3, 1}, false},
    {"Down inside the window", {1, 1, 3, 1}, {kDown}, {2, 1, 4, 1}, false},
    {"Up inside the window", {5, 1, 7, 1}, {kUp}, {4, 1, 6, 1}, false},
    {"Left at column 1 of line 1", {1, 1, 3, 1}, {kLeft}, {1, 80, 3, 1}, true},
    {"Left at column 1 of a later line", {5, 1, 7, 1}, {kLeft}, {4, 80, 6, 1}, false},
    {"Left at column 1 on row 3 scrolls", {11, 1, 3, 11}, {kLeft}, {10, 80, 3, 10}, true},
    {"Right at column 80", {1, 80, 3, 1}, {kRight}, {2, 1, 4, 1}, false},
    {"Right at column 80 on row 23 scrolls", {21, 80, 23, 1}, {kRight}, {22, 1, 23, 2}, true},
    {"Right at column 80 of line 300", {300, 80, 23, 280}, {kRight}, {300, 1, 23, 280}, true},
    {"Up on line 1", {1, 7, 3, 1}, {kUp}, {1, 7, 3, 1}, true},
    {"Up on row 3 scrolls", {11, 7, 3, 11}, {kUp}, {10, 7, 3, 10}, true},
    {"Down on line 300", {300, 7, 23, 280}, {kDown}, {300, 7, 23, 280}, true},
    {"Down on row 23 scrolls", {21, 7, 23, 1}, {kDown}, {22, 7, 23, 2}, true},
    {"Tab from column 1", {1, 1, 3, 1}, {kTab}, {1, 9, 3, 1}, false},
    {"Tab from column 8", {1, 8, 3, 1}, {kTab}, {1, 9, 3, 1}, false},
    {"Tab from column 9", {1, 9, 3, 1}, {kTab}, {1, 18, 3, 1}, false},
    {"Tab from column 63", {1, 63, 3, 1}, {kTab}, {1, 72, 3, 1}, false},
    {"Tab from column 71", {1, 71, 3, 1}, {kTab}, {1, 72, 3, 1}, false},
    {"Tab from column 72", {1, 72, 3, 1}, {kTab}, {2, 1, 4, 1}, false},
    {"Tab from column 80", {1, 80, 3, 1}, {kTab}, {2, 1, 4, 1}, false},
    {"Tab from column 72 on row 23", {21, 72, 23, 1}, {kTab}, {22, 1, 23, 2}, true},
    {"Tab from column 75 of line 300", {300, 75, 23, 280}, {kTab}, {300, 1, 23, 280}, true},
    {"Tabs across a line", {1, 1, 3, 1}, repeat(kTab, 9), {2, 1, 4, 1}, false},
    {"Backspace inside a line", {1, 5, 3, 1}, {kBackspace}, {1, 4, 3, 1}, true},
    {"Backspace at column 1 of line 1", {1, 1, 3, 1}, {kBackspace}, {1, 80, 3, 1}, true},
    {"Backspace at column 1 of line 5", {5, 1, 7, 1}, {kBackspace}, {4, 80, 6, 1}, true},
    {"Backspace at column 1 on row 3", {11, 1, 3, 11}, {kBackspace}, {10, 80, 3, 10}, true},
    {"PgDn from the top", {1, 1, 3, 1}, {kPgDn}, {22, 1, 3, 22}, true},
    {"13 PgDn from the top", {1, 1, 3, 1}, repeat(kPgDn, 13), {274, 1, 3, 274}, true},
    {"14 PgDn from the top", {1, 1, 3, 1}, repeat(kPgDn, 14), {300, 1, 23, 280}, true},
    {"PgDn near the end keeps the column", {272, 4, 5, 270}, {kPgDn}, {300, 4, 23, 280}, true},
    {"PgDn on the last window", {290, 9, 13, 280}, {kPgDn}, {300, 9, 23, 280}, true},
    {"PgUp from lines 11-31 on row 5", {13, 1, 5, 11}, {kPgUp}, {3, 1, 5, 1}, true},
    {"PgUp from lines 44-64", {50, 1, 9, 44}, {kPgUp}, {29, 1, 9, 23}, true},
    {"PgUp at the top", {6, 3, 8, 1}, {kPgUp}, {6, 3, 8, 1}, true},
    {"PgUp from the last window", {300, 2, 23, 280}, {kPgUp}, {279, 2, 23, 259}, true},
    {"PgDn then PgUp from the top", {1, 1, 3, 1}, kDownUp, {1, 1, 3, 1}, true},
    {"A character at column 80", {1, 80, 3, 1}, {typed('a')}, {2, 1, 4, 1}, false},
    {"A character at column 80 on row 23", {21, 80, 23, 1}, {typed('a')}, {22, 1, 23, 2}, true},
    {"A character at column 80 of line 300",
     {300, 80, 23, 280},
     {typed('a')},
     {300, 1, 23, 280},
     true},
    {"Enter inside the window", {4, 9, 6, 1}, {kEnter}, {5, 1, 7, 1}, true},
    {"Enter on row 23", {21, 9, 23, 1}, {kEnter}, {22, 1, 23, 2}, true},
    {"Enter on line 300", {300, 9, 23, 280}, {kEnter}, {300, 1, 23, 280}, true},
    {"A key whose first code is 200", {5, 5, 7, 1}, {Key{200}}, {5, 5, 7, 1}, false},
    {"A key whose first code is 128", {5, 5, 7, 1}, {Key{128}}, {5, 5, 7, 1}, false},
    {"A control code other than 8, 9, 13", {5, 5, 7, 1}, {Key{7}}, {5, 5, 7, 1}, false},
    {"An extended key of no action (F1)", {5, 5, 7, 1}, {Key{0, 59}}, {5, 5, 7, 1}, false},
    {"Home does nothing", {5, 5, 7, 1}, {Key{0, console::key::kHome}}, {5, 5, 7, 1}, false},
};

TEST(EditingKeys, MoveTheCursorWrapAndClamp) {
  for (const CursorCase& c : kCursorCases) {
    EditorWorld world;
    world.place(c.start.line, c.start.column, c.start.row);
    // Drawing has to come before the mark is written, or this draw would wipe the mark and every
    // case would look redrawn.
    world.draw();
    // This moves the console's cursor only; the editor's own position stays as place() set it.
    world.session.console.place_cursor(kMarkColumn, kMarkRow);
    world.session.console.write("#");
    world.apply(c.keys);
    EXPECT_EQ(place_of(world.editor), c.end) << c.name;
    EXPECT_TRUE(cursor_invariants_hold(world.editor)) << c.name;
    // A key that scrolls or clamps can end on the expected position without repainting, so the
    // redraw is checked apart from the cursor.
    bool redrawn = world.screen().cell(kMarkColumn, kMarkRow) != '#';
    EXPECT_EQ(redrawn, c.redrawn) << c.name;
    // The field has to be back at 0 after the keys, whether or not they caused a redraw.
    EXPECT_EQ(world.editor.display, 0) << c.name;
  }
}

TEST(EditingKeys, EscEndsThePassAndDoesNothingElse) {
  EditorWorld world;
  world.place(5, 5, 7);
  // Called directly, since the result matters here: false tells the caller that the pass is over.
  EXPECT_FALSE(apply_key(world.session.console, world.editor, console::kEsc, 0));
  EXPECT_EQ(place_of(world.editor), (Place{5, 5, 7, 1}));
  EXPECT_EQ(world.editor.saved, 0);
}

// The value 1 stands for changes not yet written. It is set by the kind of key and not by its
// effect: code 7 and first code 200 store nothing in the buffer, yet both set it. Among keys with
// a first code of 0, Ins, Del and line removal set it, while cursor keys and F1 do not.
TEST(EditingKeys, SetSavedWhenTheyCountAsTyping) {
  const struct {
    const char* name;
    Key key;
    int saved;
  } cases[] = {
      {"a character", typed('a'), 1},
      {"Tab", kTab, 1},
      {"Enter", kEnter, 1},
      {"Backspace", kBackspace, 1},
      {"control code 7", Key{7}, 1},
      {"first code 200", Key{200}, 1},
      {"Ins", kIns, 1},
      {"Del", kDel, 1},
      {"line removal", kRemoveLine, 1},
      {"Up", kUp, 0},
      {"Right", kRight, 0},
      {"PgDn", kPgDn, 0},
      {"PgUp", kPgUp, 0},
      {"F1", Key{0, 59}, 0},
  };
  for (const auto& c : cases) {
    // A new world for each case, because a 1 left by an earlier key would hide whether this key
    // sets it.
    EditorWorld world;
    world.place(3, 3, 5);
    world.apply(c.key);
    EXPECT_EQ(world.editor.saved, c.saved) << c.name;
  }
}

TEST(EditingKeys, ACharacterReplacesTheCellAndWritesOnlyThatCell) {
  EditorWorld world;
  world.put(0, "abcdef");
  world.place(1, 3, 3);
  world.draw();
  // A copy taken after the full draw, so that the differences counted below come from the key
  // alone.
  console::Screen before = world.screen();
  world.apply(typed('X'));
  EXPECT_EQ(world.line(0), cells("abXdef"));
  int changed = 0;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      changed += world.screen().cell(column, row) != before.cell(column, row);
    }
  }
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(world.screen().cell(3, 3), 'X');
}

TEST(EditingKeys, CharacterCodesUpTo127AreStored) {
  for (int value : {32, 126, 127}) {
    auto code = static_cast<unsigned char>(value);
    EditorWorld world;
    world.apply(Key{code});
    // The conversion to int makes a failure print the number and not an unprintable character.
    EXPECT_EQ(world.editor.cell(0, 0), code) << int{code};
    EXPECT_EQ(world.screen().cell(1, 3), code) << int{code};
  }
}

TEST(EditingKeys, KeysThatStoreNothingLeaveTheBufferAlone) {
  // Codes 0, 8, 9, 13 and 27 are left out of the low range because they have a meaning of their
  // own: extended key, Backspace, Tab, Enter and Esc. Code 10 is not taken for Enter.
  for (int code : {1, 7, 10, 12, 26, 28, 31, 128, 200, 255}) {
    EditorWorld world;
    world.put(0, "abc");
    world.apply(Key{static_cast<unsigned char>(code)});
    EXPECT_EQ(world.line(0), cells("abc")) << code;
  }
}

TEST(EditingKeys, BackspaceWritesASpaceAndMovesNothingToTheRight) {
  const struct {
    const char* name;
    Place start;
    // Counted from 0, unlike start.line.
    int line;
    std::string expected;
  } cases[] = {
      {"inside a line", {1, 3, 3, 1}, 0, "a cdef"},
      {"at column 1 of line 1", {1, 1, 3, 1}, 0, "abcdef" + std::string(73, '\x01') + " "},
      {"at column 1 of line 2", {2, 1, 4, 1}, 0, "abcdef" + std::string(73, '\x01') + " "},
  };
  for (const auto& c : cases) {
    EditorWorld world;
    world.put(0, "abcdef");
    world.put(1, "ghi");
    world.place(c.start.line, c.start.column, c.start.row);
    world.apply(kBackspace);
    EXPECT_EQ(world.line(c.line), cells(c.expected)) << c.name;
    EXPECT_EQ(world.line(1), cells("ghi")) << c.name;
  }
}

TEST(EditingKeys, InsShiftsTheRestRightAndLosesColumn80) {
  EditorWorld world;
  std::string full =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!\"#$%&'()*+,-./:;<";
  ASSERT_EQ(full.size(), 80u);
  world.put(0, full);
  world.place(1, 3, 3);
  world.apply(kIns);
  // Two characters, the new space and 77 of the remaining 78 fill the 80 columns; the last
  // character of the line is dropped and does not move to the next line.
  EXPECT_EQ(world.line(0), "01 " + full.substr(2, 77));
  EXPECT_EQ(place_of(world.editor), (Place{1, 3, 3, 1}));
  EXPECT_EQ(world.screen().row_text(3), "01 " + full.substr(2, 77));
}

TEST(EditingKeys, DelShiftsTheRestLeftAndEndsWithASpace) {
  EditorWorld world;
  world.put(0, "abcdef");
  world.place(1, 2, 3);
  world.apply(kDel);
  // The 5 letters left, 74 empty cells and one real space add up to 80. Column 80 gets a space and
  // not code 1, so the line counts as holding text from then on.
  EXPECT_EQ(world.line(0), "acdef" + std::string(74, '\x01') + " ");
  EXPECT_EQ(world.screen().row_text(3), shown("acdef"));
}

// Nothing lies to the right of column 80, so both shifts move nothing and only the Z is replaced.
TEST(EditingKeys, InsAndDelAtColumn80OnlyPutASpaceInIt) {
  for (Key key : {kIns, kDel}) {
    EditorWorld world;
    std::string text(79, 'a');
    world.put(0, text + "Z");
    world.place(1, 80, 3);
    world.apply(key);
    EXPECT_EQ(world.line(0), text + " ") << int{key.second};
    EXPECT_EQ(place_of(world.editor), (Place{1, 80, 3, 1}));
  }
}

// The part from the cursor on moves to column 1 of a new line, and the lines below move down by
// one to make room for it.
TEST(EditingKeys, EnterSplitsTheLineAtTheCursor) {
  EditorWorld world;
  world.put(0, "abcdef");
  world.put(1, "next");
  world.place(1, 4, 3);
  world.apply(kEnter);
  EXPECT_EQ(world.line(0), cells("abc"));
  EXPECT_EQ(world.line(1), cells("def"));
  EXPECT_EQ(world.line(2), cells("next"));
  EXPECT_EQ(place_of(world.editor), (Place{2, 1, 4, 1}));
  EXPECT_EQ(world.screen().row_trimmed(4), "def");
  EXPECT_EQ(world.screen().row_trimmed(5), "next");
}

TEST(EditingKeys, EnterAtColumn1LeavesAnEmptyLineAboveTheMovedOne) {
  EditorWorld world;
  world.put(0, "abc");
  world.place(1, 1, 3);
  world.apply(kEnter);
  EXPECT_EQ(world.line(0), cells(""));
  EXPECT_EQ(world.line(1), cells("abc"));
  EXPECT_EQ(place_of(world.editor), (Place{2, 1, 4, 1}));
}

TEST(EditingKeys, EnterOnLines1To299LosesLine300) {
  for (int line : {1, 150, 299}) {
    EditorWorld world;
    world.put(298, "line 299");
    world.put(299, "line 300");
    world.put(line - 1, cells("abc"));
    world.place(line, 2, line == 1 ? 3 : 23);
    world.apply(kEnter);
    EXPECT_EQ(world.line(line - 1), cells("a")) << line;
    EXPECT_EQ(world.line(line), cells("bc")) << line;
    EXPECT_EQ(world.line(299), cells(line == 299 ? "bc" : "line 299")) << line;
    EXPECT_EQ(place_of(world.editor).line, line + 1) << line;
  }
}

// There is no line below to take the split-off part, so cdef is lost and the cursor returns to
// column 1 of the same line.
TEST(EditingKeys, EnterOnLine300ClearsTheLineFromTheCursor) {
  EditorWorld world;
  world.put(298, "above");
  world.put(299, "abcdef");
  world.place(300, 3, 23);
  world.apply(kEnter);
  EXPECT_EQ(world.line(299), cells("ab"));
  EXPECT_EQ(world.line(298), cells("above"));
  EXPECT_EQ(place_of(world.editor), (Place{300, 1, 23, 280}));
}

TEST(EditingKeys, LineRemovalPullsTheLinesBelowUp) {
  EditorWorld world;
  world.put(0, "one");
  world.put(1, "two");
  world.put(2, "three");
  world.put(299, "last");
  world.place(2, 5, 4);
  world.apply(kRemoveLine);
  EXPECT_EQ(world.line(0), cells("one"));
  EXPECT_EQ(world.line(1), cells("three"));
  EXPECT_EQ(world.line(298), cells("last"));
  EXPECT_EQ(world.line(299), cells(""));
  EXPECT_EQ(place_of(world.editor), (Place{2, 5, 4, 1}));
  EXPECT_EQ(world.screen().row_trimmed(4), "three");
}

TEST(EditingKeys, LineRemovalOnLine300OnlyEmptiesIt) {
  EditorWorld world;
  world.put(298, "keep");
  world.put(299, "gone");
  world.place(300, 1, 23);
  world.apply(kRemoveLine);
  EXPECT_EQ(world.line(298), cells("keep"));
  EXPECT_EQ(world.line(299), cells(""));
}

TEST(EditingKeys, ARedrawShowsEmptyCellsAsSpacesAndRestoresTheCursor) {
  EditorWorld world;
  // The literal is split because b is a hex digit: joined, the escape would read as the single
  // code 0x1b.
  world.put(0,
            "a\x01"
            "b");
  // Hidden beforehand, so that a normal shape afterwards can only come from the redraw.
  world.session.console.cursor_shape(console::CursorShape::hidden);
  world.place(1, 1, 3);
  world.apply(kIns);
  EXPECT_EQ(world.screen().row_text(3), shown(" a b"));
  EXPECT_EQ(world.screen().cursor_shape(), console::CursorShape::normal);
  EXPECT_EQ(world.screen().cursor_column(), 1);
  EXPECT_EQ(world.screen().cursor_row(), 3);
}

// Any keys at all keep the cursor's invariants and a window on the screen
// that shows the buffer as it is.
TEST(EditingKeys, RandomKeysKeepTheInvariantsAndTheWindow) {
  const std::vector<Key> keys = {kUp,      kDown,    kLeft,       kRight,  kPgUp, kPgDn,
                                 kIns,     kDel,     kRemoveLine, kEnter,  kTab,  kBackspace,
                                 Key{'a'}, Key{'~'}, Key{0, 59},  Key{200}};
  for (unsigned seed : {1u, 2u, 3u}) {
    // Fixed seeds make a failing step repeatable with the same standard library.
    std::mt19937 random(seed);
    // Both bounds are included: with 16 listed keys there are 20 outcomes, and the last 4, one in
    // five, stand for a random code.
    std::uniform_int_distribution<std::size_t> pick(0, keys.size() + 3);
    std::uniform_int_distribution<int> code(0, 255);
    EditorWorld world;
    world.draw();
    for (int step = 0; step < 4000; ++step) {
      std::size_t n = pick(random);
      Key key = n < keys.size() ? keys[n] : Key{static_cast<unsigned char>(code(random))};
      // Esc ends the pass, so it is skipped when it turns up as a random code.
      if (key.first == console::kEsc) continue;
      // A first code of 0 announces an extended key, so a random 0 gets a random second code; the
      // listed F1 keeps its own.
      if (key.first == 0 && n >= keys.size()) key.second = static_cast<unsigned char>(code(random));
      world.apply(key);
      // An assertion that ends the test, because the window check below relies on pointer_low
      // being in range.
      ASSERT_TRUE(cursor_invariants_hold(world.editor)) << "seed " << seed << " step " << step;
      for (int row = 3; row <= 23; ++row) {
        std::string line = world.line(world.editor.pointer_low + row - 3);
        for (char& c : line) {
          ASSERT_NE(c, '\n');
          if (c == '\x01') c = ' ';
        }
        ASSERT_EQ(world.screen().row_text(row), line) << "seed " << seed << " step " << step;
      }
    }
  }
}

}  // namespace
}  // namespace belz::editor
