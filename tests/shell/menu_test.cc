#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/cipher.h"
#include "editor/editor.h"
#include "listing/listing.h"
#include "shell/shell.h"
#include "support/menu_rows.h"
#include "support/test_support.h"

namespace belz::shell {
namespace {

using testing::InFolder;
using testing::read_bytes;
using testing::Session;
using testing::TempDir;
using testing::typed;
using testing::write_bytes;

const std::vector<std::string> kMenu = testing::main_menu_rows();

// Runs the menu over the keys until it waits for a key the script does not
// hold.
void run_menu_until_waiting(Session& session) {
  testing::run_until_waiting([&] { main_menu(session.console); });
}

std::vector<std::string> menu_with(const char* view_output) {
  return testing::main_menu_rows(std::string(view_output) == "ON");
}

TEST(MainMenu, DrawsTheMenuWithTheCursorAfterThePrompt) {
  Session session;
  run_menu_until_waiting(session);
  EXPECT_EQ(session.rows(), kMenu);
  EXPECT_EQ(session.keys.shown().cursor_column(), 8);
  EXPECT_EQ(session.keys.shown().cursor_row(), 19);
  EXPECT_EQ(session.keys.shown().cell(51, 10), 'L');
}

// A save that a killed run left part way is told before the first menu;
// a key then shows the menu as it always is. A run that ends before a key
// was read after the report leaves it to be told again.
TEST(MainMenu, FirstTellsOfAnInterruptedSaveThenAKeyShowsTheMenu) {
  testing::StateFolder state;
  TempDir dir;
  write_bytes(dir / ".t.enc.Ab12cd", "old");
  const std::string told = "belzanthor: an interrupted save of " + (dir / "t.enc") +
                           " left it torn; its old contents are in " + (dir / ".t.enc.Ab12cd");
  state.leave_record("ready", dir / "t.enc", dir / ".t.enc.Ab12cd");
  Session waiting;
  run_menu_until_waiting(waiting);
  EXPECT_NE(waiting.text().find(told.substr(0, 80)), std::string::npos) << waiting.text();
  EXPECT_NE(waiting.text().find("Hit any key to continue..."), std::string::npos);

  Session session;
  session.keys.type(" ");
  run_menu_until_waiting(session);
  EXPECT_EQ(session.rows(), kMenu);
  Session again;
  run_menu_until_waiting(again);
  EXPECT_EQ(again.rows(), kMenu);
  EXPECT_EQ(read_bytes(dir / ".t.enc.Ab12cd"), "old");
}

TEST(MainMenu, KeysThatNameNothingDrawTheMenuAgain) {
  Session session;
  session.keys
      .type(
          "7\r\x1b"
          "xz")
      .press(console::key::kUp)
      .press(console::key::kLeft);
  run_menu_until_waiting(session);
  EXPECT_EQ(session.rows(), kMenu);
}

TEST(MainMenu, VTogglesViewOutput) {
  const struct {
    const char* keys;
    const char* shown;
  } cases[] = {{"V", "ON"}, {"VV", "OFF"}, {"vVv", "ON"}, {"Vx", "ON"}, {"VxV", "OFF"}};
  for (const auto& c : cases) {
    Session session;
    session.keys.type(c.keys);
    run_menu_until_waiting(session);
    EXPECT_EQ(session.rows(), menu_with(c.shown)) << c.keys;
  }
}

TEST(MainMenu, EachChoiceRunsItsCommandInEitherCase) {
  const struct {
    const char* keys;
    std::size_t row;  // from 0
    const char* shown;
  } cases[] = {
      {"e", 2, "File Name:"},
      {"E", 2, "File Name:"},
      {"d", 1, "File Name:"},
      {"l", 1, "File Name (Enter for *.*):"},
      {"f", 2, "File Name:"},
      {"g", 1, "File Name:"},
      {"t", 0, "                          Text Editor Menu"},
  };
  for (const auto& c : cases) {
    Session session;
    session.keys.type(c.keys);
    run_menu_until_waiting(session);
    // The rows down to the command's first prompt; nothing of the menu is left.
    std::vector<std::string> rows = session.rows();
    rows.resize(c.row + 1);
    std::vector<std::string> expected(c.row + 1, "");
    expected.back() = c.shown;
    EXPECT_EQ(rows, expected) << c.keys << "\n" << session.text();
  }
}

// E and D go back to the menu at once after a save; F and G say what they
// did and wait for a key first.
TEST(MainMenu, FAndGRunTheLargeFileCommands) {
  const struct {
    const char* choice;
    const char* told;
  } cases[] = {{"f", "0 characters encrypted, 0 bytes written."},
               {"g", "0 characters restored, 0 bytes written."}};
  for (const auto& c : cases) {
    TempDir dir;
    write_bytes(dir / "in", "");
    Session session;
    session.keys.type(c.choice).type(typed({dir / "in", "1", "k", dir / "out"}));
    run_menu_until_waiting(session);
    const std::string text = session.text();
    EXPECT_NE(text.find(c.told), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("Hit any key to continue...\n")) << text;
    EXPECT_EQ(read_bytes(dir / "out"), "");
  }
}

TEST(MainMenu, F10StartsDecryptionThroughItsSecondCode) {
  Session session;
  session.keys.press(console::key::kF10);
  run_menu_until_waiting(session);
  std::vector<std::string> expected(25, "");
  expected[1] = "File Name:";
  EXPECT_EQ(session.rows(), expected) << session.text();
}

TEST(MainMenu, ASecondCodeLeftByACommandsWaitIsTheNextChoice) {
  TempDir dir;
  Session session;
  // PgDn answers "Hit any key" with its 0; its second code, Q, ends the run.
  session.keys.type("e").type(typed({dir / "missing"})).press(console::key::kPgDn).code('k');
  EXPECT_EQ(main_menu(session.console), 0);
  EXPECT_EQ(session.rows()[1], "Thank you for using BELZANTHOR!!");
  EXPECT_EQ(session.keys.keys_left(), 1u);
}

// View Output reaches every command the menu runs after it was chosen, and
// stays until it is chosen again.
TEST(MainMenu, ViewOutputHoldsAcrossCommands) {
  const struct {
    const char* toggles;
    bool shown;
  } cases[] = {{"v", true}, {"vv", false}, {"", false}};
  for (const auto& c : cases) {
    TempDir dir;
    write_bytes(dir / "text", "Hi!");
    Session session;
    session.keys.type(c.toggles).type("e").type(typed({dir / "text", "1", "A", dir / "enc"}));
    session.keys.type("x").type("d").type(typed({dir / "enc", "1", "A"}));
    run_menu_until_waiting(session);  // at decryption's "Save as File Name: "
    EXPECT_EQ(read_bytes(dir / "enc"), "md(0`0") << c.toggles;
    std::vector<std::string> rows = session.rows();
    auto save = std::find(rows.begin(), rows.end(), "Save as File Name:");
    ASSERT_NE(save, rows.end()) << session.text();
    EXPECT_EQ(*(save - 1), c.shown ? "Hi!" : "") << c.toggles << "\n" << session.text();
  }
}

TEST(MainMenu, LowerCaseQEnds) {
  Session session;
  session.keys.type("qk");
  EXPECT_EQ(main_menu(session.console), 0);
}

TEST(MainMenu, PgDnEndsTheProgramThroughItsSecondCode) {
  Session session;
  session.keys.press(console::key::kPgDn).code('k');
  EXPECT_EQ(main_menu(session.console), 0);
  EXPECT_EQ(session.rows()[1], "Thank you for using BELZANTHOR!!");
}

TEST(MainMenu, F5ShowsTheCreditOnRow21ForTwoSeconds) {
  Session session;
  session.keys.press(console::key::kF5);
  run_menu_until_waiting(session);
  EXPECT_EQ(session.keys.elapsed_ms(), 2000);
  EXPECT_EQ(session.keys.shown_during_delay().row_trimmed(21), "Vornhollow, 1996");
  EXPECT_EQ(session.rows(), kMenu);
}

TEST(MainMenu, QuestionMarkWritesTheCreditTwoRowsBelowThePrompt) {
  Session session;
  session.keys.type("?");
  run_menu_until_waiting(session);
  const console::Screen& credit = session.keys.shown_during_delay();
  EXPECT_EQ(credit.row_trimmed(21), "Vornhollow, 1996");
  EXPECT_EQ(credit.row_trimmed(19), "Coice:");
  EXPECT_EQ(credit.cursor_column(), 17);
}

TEST(MainMenu, ShowsTheMenuThenTheEndScreenOnQ) {
  Session session;
  session.keys.type("Q").code('k');
  int status = main_menu(session.console);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(session.rows()[1], "Thank you for using BELZANTHOR!!");
  EXPECT_EQ(session.rows()[3], "Hit any key to exit...");
  // The key that ends the end screen is left unread.
  EXPECT_EQ(session.keys.keys_left(), 1u);
  EXPECT_EQ(session.console.screen().cursor_row(), 5);
  EXPECT_EQ(session.console.screen().cursor_column(), 1);
}

// The commands that read a word leave their line end pending; the listing
// after them still waits for a pattern of its own.
TEST(PendingLineEnd, TheListingAfterACommandThatReadsAWordWaitsForAFreshPattern) {
  TempDir folder;
  InFolder inside(folder.path());
  write_bytes(folder / "gamma.c", "x");
  write_bytes(folder / "alpha.txt", "x");
  using Command = void (*)(console::Console&, state::SharedState&);
  const struct {
    const char* name;
    Command command;
    const char* keys;
  } cases[] = {
      {"encryption of a missing file", cipher::encrypt, "missing.txt\rk"},
      {"decryption of a missing file", cipher::decrypt, "missing.txt\rk"},
      {"the editor's Open", editor::editor, "Ogamma.c\rQ"},
      {"the editor's Open of a missing file", editor::editor, "Omissing.txt\rkQ"},
      {"the editor's Save", editor::editor, "Ssaved.txt\rQ"},
      {"the editor's save on leaving", editor::editor, "Ex\x1bQYsaved.txt\r"},
  };
  for (const auto& c : cases) {
    Session session;
    session.keys.type(c.keys);
    c.command(session.console, session.state);
    ASSERT_EQ(session.keys.keys_left(), 0u) << c.name;
    session.keys.type("*.c\r").type("k");
    listing::directory(session.console, session.state);
    EXPECT_EQ(session.rows()[4], "Directory listing of *.c:") << c.name;
    EXPECT_EQ(session.rows()[6], "gamma.c") << c.name;
    EXPECT_EQ(session.keys.keys_left(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace belz::shell
