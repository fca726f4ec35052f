#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/shell.h"
#include "support/menu_rows.h"
#include "support/test_support.h"

namespace belz::shell {
namespace {

using testing::Session;

const std::vector<std::string> kMenu = testing::main_menu_rows();

// Runs the menu over the keys and stops it at the next wait for a key that
// the script does not hold: the screen shown then is the one to check.
void run_until_waiting(Session& session) {
  EXPECT_THROW(main_menu(session.console), console::ScriptExhausted);
}

std::vector<std::string> menu_with(const char* view_output) {
  return testing::main_menu_rows(std::string(view_output) == "ON");
}

TEST(MainMenu, DrawsTheMenuWithTheCursorAfterThePrompt) {
  Session session;
  run_until_waiting(session);
  EXPECT_EQ(session.rows(), kMenu);
  EXPECT_EQ(session.keys.shown().cursor_column(), 8);
  EXPECT_EQ(session.keys.shown().cursor_row(), 19);
  EXPECT_EQ(session.keys.shown().cell(51, 10), 'L');
}

TEST(MainMenu, KeysThatNameNothingDrawTheMenuAgain) {
  Session session;
  session.keys
      .type(
          "7\r\x1b"
          "xz")
      .press(console::key::kUp)
      .press(console::key::kLeft);
  run_until_waiting(session);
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
    run_until_waiting(session);
    EXPECT_EQ(session.rows(), menu_with(c.shown)) << c.keys;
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
  run_until_waiting(session);
  EXPECT_EQ(session.keys.elapsed_ms(), 2000);
  EXPECT_EQ(session.keys.shown_during_delay().row_trimmed(21), "Vornhollow, 1996");
  EXPECT_EQ(session.rows(), kMenu);
}

TEST(MainMenu, QuestionMarkWritesTheCreditTwoRowsBelowThePrompt) {
  Session session;
  session.keys.type("?");
  run_until_waiting(session);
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

}  // namespace
}  // namespace belz::shell
