/*
 * Checks that the bytes a Renderer produces make a terminal show exactly what a Screen holds. Some
 * tests compare the bytes themselves, which also pins down how short an update is; others feed
 * them to a small terminal emulator and compare the outcome cell by cell. A Renderer remembers
 * what it last sent, so a later frame carries just the differences and makes sense only to a
 * terminal that got the frames before it. After invalidate or a small notice it starts again from
 * a cleared terminal. The closing tests cover the code page 437 tables on which the comparison
 * rests.
 */
#include "console/render.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp437.h"

namespace belz::console {
namespace {

// A terminal that understands exactly what the renderer may send, and fails
// the test on anything else: a control byte it does not move with, an
// escape sequence it does not know, malformed UTF-8.
class StrictTerminal {
 public:
  // Cells start as question marks and not as blanks, so a first frame that forgot to clear the
  // terminal would fail the comparison.
  explicit StrictTerminal(int width = kColumns, int height = kRows)
      : width_(width), height_(height), cells_(static_cast<std::size_t>(width * height), U'?') {}

  // Each step returns the position after what it used, so the loop moves on. Nothing is kept
  // between calls except cells and cursor: a chunk must hold whole sequences, and one cut short
  // makes bytes.at throw.
  void feed(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) at = step(bytes, at);
  }

  char32_t cell(int column, int row) const { return cells_[index(column, row)]; }
  int column() const { return column_; }
  int row() const { return row_; }
  bool cursor_visible() const { return cursor_visible_; }

 private:
  // Columns and rows count from 1 and cells are stored row by row: at width 80, column 10 of row 5
  // is 4 * 80 + 9 = 329.
  std::size_t index(int column, int row) const {
    return static_cast<std::size_t>((row - 1) * width_ + (column - 1));
  }

  std::size_t step(std::string_view bytes, std::size_t at) {
    auto byte = static_cast<unsigned char>(bytes[at]);
    // Tested before the control range, because 0x1b lies below 0x20 and would otherwise be
    // reported as a raw control byte.
    if (byte == 0x1b) return escape(bytes, at);
    if (byte == '\r') {
      column_ = 1;
    } else if (byte == '\n') {
      EXPECT_LT(row_, height_) << "a line feed would scroll";
      // The column stays as it is, so the renderer has to add a carriage return when it wants
      // column 1, as in the expected "\n\rY".
      ++row_;
    } else if (byte == '\b') {
      column_ = std::max(1, column_ - 1);
    } else if (byte < 0x20 || byte == 0x7f) {
      ADD_FAILURE() << "raw control byte " << int{byte};
    } else {
      return glyph(bytes, at);
    }
    return at + 1;
  }

  std::size_t glyph(std::string_view bytes, std::size_t at) {
    auto lead = static_cast<unsigned char>(bytes[at]);
    // Three bytes are enough for every glyph of code page 437. For E2 98 BA the lead gives 2, the
    // next byte makes it 0x98 and the last one 0x263A, each adding six bits.
    std::size_t size = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : 2;
    char32_t point = size == 1 ? lead : size == 2 ? lead & 0x1Fu : lead & 0x0Fu;
    for (std::size_t i = 1; i < size; ++i) {
      auto next = static_cast<unsigned char>(bytes.at(at + i));
      EXPECT_EQ(next & 0xC0, 0x80) << "malformed UTF-8";
      point = (point << 6) | (next & 0x3Fu);
    }
    EXPECT_NE(point, 0x80u) << "C1 control";
    cells_[index(column_, row_)] = point;
    // A glyph in the last column leaves the cursor there, and the next glyph would overwrite it.
    // On a terminal wider than the screen the cursor goes on to column 81 instead.
    if (column_ < width_) ++column_;  // auto-wrap is off
    return at + size;
  }

  std::size_t escape(std::string_view bytes, std::size_t at) {
    EXPECT_EQ(bytes.at(at + 1), '[') << "only CSI sequences";
    // Bytes 0x20 to 0x3f hold the digits, the semicolon and the question mark. In "\x1b[5;10H" the
    // scan stops at H with "5;10" as the parameters.
    std::size_t end = at + 2;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3f) ++end;
    std::string parameters(bytes.substr(at + 2, end - at - 2));
    csi(parameters, bytes.at(end));
    return end + 1;
  }

  void csi(const std::string& parameters, char final_byte) {
    // A missing number counts as 1, which makes a bare "\x1b[H" the home position. std::atoi stops
    // at the semicolon, so "5;10" gives 5 and then 10; "?25" gives 0, which the h and l cases do
    // not use.
    int first = parameters.empty() ? 1 : std::atoi(parameters.c_str());
    auto semicolon = parameters.find(';');
    int second = semicolon == std::string::npos ? 1 : std::atoi(parameters.c_str() + semicolon + 1);
    switch (final_byte) {
      case 'H':
        // The row comes first here, the reverse of place_cursor: "\x1b[19;8H" is column 8 of row
        // 19.
        row_ = first;
        column_ = second;
        break;
      case 'G':
        column_ = first;
        break;
      case 'A':
        row_ -= first;
        break;
      case 'B':
        row_ += first;
        break;
      case 'C':
        column_ += first;
        break;
      case 'D':
        column_ -= first;
        break;
      case 'K':
        EXPECT_EQ(parameters, "");
        // Erases from the cursor's cell to the end of the row, both included, hence the + 1 on the
        // exclusive end. The cursor does not move.
        std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(index(column_, row_)),
                  cells_.begin() + static_cast<std::ptrdiff_t>(index(width_, row_)) + 1, U' ');
        break;
      case 'J':
        EXPECT_EQ(parameters, "2");
        // The cursor stays where it was, which is why the clearing prefix also sends a home.
        std::fill(cells_.begin(), cells_.end(), U' ');
        break;
      case 'm':
        EXPECT_EQ(parameters, "0");
        break;
      case 'h':
      case 'l':
        EXPECT_EQ(parameters, "?25");
        cursor_visible_ = final_byte == 'h';
        break;
      default:
        ADD_FAILURE() << "unknown sequence ESC[" << parameters << final_byte;
    }
    // Relative moves add without clamping, so a count that is too large shows up here. A real
    // terminal would stop at its edge and hide the mistake.
    EXPECT_TRUE(column_ >= 1 && column_ <= width_ && row_ >= 1 && row_ <= height_)
        << "cursor left the terminal: " << column_ << "," << row_;
  }

  int width_;
  int height_;
  std::vector<char32_t> cells_;
  int column_ = 1;
  int row_ = 1;
  bool cursor_visible_ = true;
};

// The terminal shows the screen: every cell's glyph and the cursor.
void expect_shows(const StrictTerminal& terminal, const Screen& screen) {
  // Only the screen's own area is compared, so a larger terminal may hold anything beyond it.
  // ASSERT_EQ stops at the first wrong cell but returns from this function alone; a caller that
  // loops has to check for the failure itself.
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      ASSERT_EQ(terminal.cell(column, row), text::cp437_code_point(screen.cell(column, row)))
          << "column " << column << " row " << row;
    }
  }
  EXPECT_EQ(terminal.column(), screen.cursor_column());
  EXPECT_EQ(terminal.row(), screen.cursor_row());
  EXPECT_EQ(terminal.cursor_visible(), screen.cursor_shape() == CursorShape::normal);
}

// The toggling test repeats these texts with ON for OFF and expects fixed positions, so both must
// change together. The line feeds put the second text on row 5 and the last on row 10, with the
// cursor on column 8.
Screen menu_like_screen() {
  Screen screen;
  screen.write("                        BELZANTHOR!! Ver. 2.0 Beta\n\n\n\n");
  screen.write(" E) Small File Encryption (300 Lines Max)         V) View Output OFF\n\n");
  screen.write("\n\n\nCoice: ");
  return screen;
}

// Attributes are reset first, then the cursor goes home, then everything is erased. The drawing
// that follows counts its moves from home.
constexpr std::string_view kClear = "\x1b[0m\x1b[H\x1b[2J";

TEST(Renderer, FirstFrameClearsAndDrawsOnlyWhatIsNotBlank) {
  Renderer renderer;
  Screen screen;
  screen.place_cursor(3, 2);
  screen.write("Hi");
  // From home, one line feed and two blanks reach column 3 of row 2 in three bytes, where
  // "\x1b[2;3H" would take six.
  EXPECT_EQ(renderer.frame(screen), std::string(kClear) + "\n  Hi\x1b[?25h");
}

TEST(Renderer, SmallChangesSendOnlyThemAndTheCursor) {
  struct Case {
    const char* name;
    void (*change)(Screen&);
    std::string_view bytes;
  } cases[] = {
      {"nothing", [](Screen&) {}, ""},
      {"cursor only", [](Screen& s) { s.place_cursor(8, 19); }, "\x1b[19;8H"},
      {"cursor hidden", [](Screen& s) { s.set_cursor_shape(CursorShape::hidden); }, "\x1b[?25l"},
      {"one cell",
       [](Screen& s) {
         // Writing moves the screen's cursor, so the cases place it again to fix which final move
         // the frame needs. Here that is the trailing "\x1b[H".
         s.place_cursor(10, 5);
         s.put('X');
         s.place_cursor(1, 1);
       },
       "\x1b[5;10HX\x1b[H"},
      {"two cells with two unchanged between, rewritten",
       [](Screen& s) {
         s.place_cursor(10, 5);
         // Sending the two unchanged blanks again costs two bytes, while skipping them with
         // "\x1b[2C" would cost four.
         s.write("X  Y");
         s.place_cursor(14, 5);
       },
       "\x1b[5;10HX  Y"},
      {"two cells far apart on a row",
       [](Screen& s) {
         s.place_cursor(2, 3);
         s.put('X');
         s.place_cursor(40, 3);
         // After X the cursor is on column 3, so rewriting the 37 blanks up to column 40 would
         // cost far more than the five bytes of "\x1b[40G".
         s.put('Y');
         s.place_cursor(41, 3);
       },
       "\n\n X\x1b[40GY"},
      {"the next row's start",
       [](Screen& s) {
         s.place_cursor(5, 3);
         s.put('X');
         s.place_cursor(1, 4);
         s.put('Y');
         s.place_cursor(2, 4);
       },
       "\x1b[3;5HX\n\rY"},
      {"a cell in the last column",
       [](Screen& s) {
         s.place_cursor(80, 24);
         s.put(0xdb);
         // Filling column 80 moves the screen's cursor to row 25, so it is put back. The
         // terminal's own cursor is then on 80 or 81 depending on its width, and the column is
         // sent outright to settle it.
         s.place_cursor(80, 24);
       },
       "\x1b[24;80H\xe2\x96\x88\x1b[80G"},
  };
  for (const Case& c : cases) {
    Renderer renderer;
    Screen screen;
    // This frame's bytes are dropped; it sets the starting point, a blank screen with a visible
    // cursor at home, from which the expected moves count.
    renderer.frame(screen);
    c.change(screen);
    EXPECT_EQ(renderer.frame(screen), c.bytes) << c.name;
  }
}

TEST(Renderer, MenuRedrawAfterTogglingSendsTheChangedLetters) {
  Renderer renderer;
  Screen screen = menu_like_screen();
  renderer.frame(screen);
  Screen toggled;
  toggled.write("                        BELZANTHOR!! Ver. 2.0 Beta\n\n\n\n");
  toggled.write(" E) Small File Encryption (300 Lines Max)         V) View Output ON\n\n");
  toggled.write("\n\n\nCoice: ");
  // OFF starts at column 66, so the O stays and "FF" from column 67 becomes "N ". The frame is
  // taken from a different Screen object: contents are compared, not identity.
  EXPECT_EQ(renderer.frame(toggled), "\x1b[5;67HN \x1b[10;8H");
}

TEST(Renderer, RowEndsThatBecomeBlankAreErased) {
  struct Case {
    const char* name;
    const char* left;
    // The old text has 16 characters. After "Vorn" 12 cells must go blank, and "\x1b[K" does it in
    // three bytes; after "Vornhollow, 19" only two are left, and two blanks are shorter.
    std::string_view bytes;
  } cases[] = {
      {"all of it", "", "\n\n\x1b[K\x1b[H"},
      {"after the fourth cell", "Vorn", "\x1b[3;5H\x1b[K\x1b[H"},
      {"too little to erase", "Vornhollow, 19", "\x1b[3;15H  \x1b[H"},
  };
  for (const Case& c : cases) {
    Renderer renderer;
    Screen screen;
    screen.place_cursor(1, 3);
    screen.write("Vornhollow, 1996");
    screen.place_cursor(1, 1);
    renderer.frame(screen);
    screen.place_cursor(1, 3);
    // Blanking the row and writing part of the text again leaves no trace of the steps between: a
    // frame sees just the state the screen is in when it is taken.
    screen.write("                ");
    screen.place_cursor(1, 3);
    screen.write(c.left);
    screen.place_cursor(1, 1);
    EXPECT_EQ(renderer.frame(screen), c.bytes) << c.name;
  }
}

// The end screen after the menu: clearing and drawing its few lines costs
// less than blanking every glyph of the menu.
TEST(Renderer, ANewScreenIsDrawnAfreshWhenThatIsCheaper) {
  Renderer renderer;
  StrictTerminal terminal;
  terminal.feed(renderer.frame(menu_like_screen()));
  Screen end;
  end.write("\nThank you for using BELZANTHOR!!\n\nHit any key to exit...");
  std::string bytes = renderer.frame(end);
  // The prefix shows that the renderer chose to start afresh; feeding the bytes then shows that no
  // menu letter survives.
  EXPECT_EQ(bytes.substr(0, kClear.size()), kClear);
  terminal.feed(bytes);
  expect_shows(terminal, end);
}

TEST(Renderer, ControlCodesShowAsTheirPictures) {
  struct Case {
    unsigned char code;
    std::string_view glyph;
  } cases[] = {
      {1, "\xe2\x98\xba"},  {7, "\xe2\x80\xa2"},  {8, "\xe2\x97\x98"},   {9, "\xe2\x97\x8b"},
      {14, "\xe2\x99\xab"}, {26, "\xe2\x86\x92"}, {27, "\xe2\x86\x90"},  {127, "\xe2\x8c\x82"},
      {130, "\xc3\xa9"},    {155, "\xc2\xa2"},    {196, "\xe2\x94\x80"}, {255, "\xc2\xa0"},
  };
  for (const Case& c : cases) {
    Renderer renderer;
    Screen screen;
    renderer.frame(screen);
    screen.place_cursor(1, 1);
    screen.put(c.code);
    screen.place_cursor(1, 1);
    // A raw 7 would ring the bell and a raw 27 would start an escape sequence, so glyphs are sent
    // in their place. The glyph leaves the terminal on column 2, and a carriage return is the
    // one-byte way back to 1.
    EXPECT_EQ(renderer.frame(screen), std::string(c.glyph) + "\r") << int{c.code};
  }
}

TEST(Renderer, ZeroCellsLookBlank) {
  Renderer renderer;
  Screen screen;
  screen.put(0);
  screen.place_cursor(1, 1);
  // A cell of 0 differs from a blank in value but not in looks, so nothing is drawn after the
  // clear.
  EXPECT_EQ(renderer.frame(screen), std::string(kClear) + "\x1b[?25h");
}

TEST(Renderer, EveryCodeReachesTheTerminalAsItsGlyph) {
  Screen screen;
  for (int code = 0; code < 256; ++code) screen.put(static_cast<unsigned char>(code));
  screen.place_cursor(17, 4);
  StrictTerminal terminal;
  Renderer renderer;
  terminal.feed(renderer.frame(screen));
  expect_shows(terminal, screen);
}

// Random screens changed at random: the terminal, of the screen's size or
// larger, always ends up showing exactly the screen, whatever moves the
// renderer chose.
void follow_random_changes(int width, int height) {
  // A fixed seed repeats the same run each time, so a failure can be reproduced with the same
  // standard library. Another library may draw different numbers from the distribution.
  std::mt19937 random(20240601);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution(low, high)(random); };
  StrictTerminal terminal(width, height);
  Renderer renderer;
  Screen screen;
  for (int round = 0; round < 300; ++round) {
    int changes = pick(0, 40);
    for (int i = 0; i < changes; ++i) {
      screen.place_cursor(pick(1, kColumns), pick(1, kRows));
      int run = pick(1, 12);
      // Runs may cross a row's end or scroll the screen, and the codes include 0, line feed and
      // carriage return.
      for (int j = 0; j < run; ++j) screen.put(static_cast<unsigned char>(pick(0, 255)));
    }
    if (pick(0, 9) == 0) screen.clear();
    screen.place_cursor(pick(1, kColumns), pick(1, kRows));
    screen.set_cursor_shape(pick(0, 3) == 0 ? CursorShape::hidden : CursorShape::normal);
    // About one round in fifty makes the renderer forget the terminal's contents, so full redraws
    // are mixed with small updates.
    if (pick(0, 49) == 0) renderer.invalidate();
    terminal.feed(renderer.frame(screen));
    expect_shows(terminal, screen);
    // A fatal failure inside expect_shows ends that call alone; without this return one wrong cell
    // would be reported again in the rounds that follow.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(Renderer, TerminalFollowsRandomChanges) { follow_random_changes(kColumns, kRows); }

// With 100 columns the cursor is not held at column 80, so moves that lean on the screen's edge
// being the terminal's edge would go wrong here.
TEST(Renderer, LargerTerminalFollowsRandomChanges) { follow_random_changes(100, 30); }

TEST(Renderer, AFrameAfterInvalidateDrawsEverythingAgain) {
  Renderer renderer;
  Screen screen = menu_like_screen();
  std::string first = renderer.frame(screen);
  renderer.invalidate();
  // The cells and the clearing prefix are sent again, but the last six bytes, which show the
  // cursor, are not: invalidate does not forget the cursor's shape.
  EXPECT_EQ(renderer.frame(screen),
            first.substr(0, first.size() - std::string("\x1b[?25h").size()));
}

TEST(Renderer, SmallNoticeFitsTheTerminalAndIsFollowedByAFullFrame) {
  Renderer renderer;
  Screen screen = menu_like_screen();
  std::string full = renderer.frame(screen);
  EXPECT_EQ(renderer.small_notice(60, 20),
            std::string(kClear) +
                "Please enlarge the terminal to 80x25 (it is 60x20).\r\nEsc or Ctrl-C quits "
                "BELZANTHOR!!");
  // Each line is cut to the terminal's width, here 20 characters, so neither runs over the edge.
  EXPECT_EQ(renderer.small_notice(20, 5),
            std::string(kClear) + "Please enlarge the t\r\nEsc or Ctrl-C quits ");
  // With a single row the second line is left out, since its line feed would scroll the first one
  // away.
  EXPECT_EQ(renderer.small_notice(80, 1),
            std::string(kClear) + "Please enlarge the terminal to 80x25 (it is 80x1).");
  std::string again = renderer.frame(screen);
  // The notice has replaced what the terminal showed, so the unchanged screen must be cleared and
  // drawn in full and not treated as already there.
  EXPECT_EQ(again.substr(0, kClear.size()), kClear);
  StrictTerminal terminal;
  terminal.feed(again);
  expect_shows(terminal, screen);
}

TEST(Cp437, GlyphsAreValidUtf8OfTheirCodePoints) {
  for (int code = 0; code < 256; ++code) {
    // In a terminal of one cell a second code point would overwrite the first, so this also checks
    // that a glyph is a single one.
    StrictTerminal terminal(1, 1);
    terminal.feed(text::cp437_glyph(static_cast<unsigned char>(code)));
    EXPECT_EQ(terminal.cell(1, 1), text::cp437_code_point(static_cast<unsigned char>(code)))
        << code;
    EXPECT_GE(text::cp437_code_point(static_cast<unsigned char>(code)), 0x20u) << code;
  }
}

TEST(Cp437, UpperHalfMapsBackAndNothingElseDoes) {
  for (int code = 128; code < 256; ++code) {
    EXPECT_EQ(text::cp437_from_code_point(text::cp437_code_point(static_cast<unsigned char>(code))),
              code);
  }
  // A result of 0 means no match. 0x263A and 0x2302 are the pictures of codes 1 and 127, yet they
  // give 0 because only codes from 128 up map back.
  for (char32_t point : {U'a', U'\x01', char32_t{0x263A}, char32_t{0x20AC}, char32_t{0x2302}}) {
    EXPECT_EQ(text::cp437_from_code_point(point), 0) << static_cast<unsigned>(point);
  }
}

}  // namespace
}  // namespace belz::console
