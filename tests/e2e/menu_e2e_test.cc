#include <gtest/gtest.h>

#include "support/tmux.h"

namespace belz::testing {
namespace {

TEST(MenuInTerminal, ShowsTheMenuAndQuits) {
  GTEST_SKIP() << "the terminal backend is not built yet";
  Tmux term(shell_quote(program_path()));
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  EXPECT_EQ(term.screen()[0], "                        BELZANTHOR!! Ver. 2.0 Beta");
  term.type("q");
  ASSERT_TRUE(term.wait_for("Hit any key to exit...")) << term.screen_text();
  term.type("k");
  EXPECT_EQ(term.wait_exit(), 0);
}

}  // namespace
}  // namespace belz::testing
