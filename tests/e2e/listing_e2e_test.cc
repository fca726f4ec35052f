#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

// E reads its file name as a word and leaves the end of that line pending.
// The listing that follows must still wait for a pattern of its own instead
// of taking that line end for Enter alone.
TEST(ListingInTerminal, WaitsForAFreshPatternAfterAFailedEncryption) {
  TempDir folder;
  write_bytes(folder / "notes.txt", "x");
  write_bytes(folder / "other.c", "x");
  Tmux term("cd " + shell_quote(folder.path().string()) + " && " + shell_quote(program_path()));
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();

  term.type("e");
  ASSERT_TRUE(term.wait_for("File Name:")) << term.screen_text();
  term.type("missing.txt");
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("Hit any key to continue...")) << term.screen_text();
  EXPECT_NE(term.screen_text().find("Error opening file..."), std::string::npos);
  term.type("k");
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();

  term.type("l");
  ASSERT_TRUE(term.wait_for("File Name (Enter for *.*):")) << term.screen_text();
  term.type("*.txt");
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("Press any key...")) << term.screen_text();
  std::vector<std::string> rows = term.screen();
  EXPECT_EQ(rows[1], "File Name (Enter for *.*): *.txt") << term.screen_text();
  EXPECT_EQ(rows[4], "Directory listing of *.txt:") << term.screen_text();
  EXPECT_EQ(rows[6], "notes.txt") << term.screen_text();
  EXPECT_EQ(rows[9], "Press any key...") << term.screen_text();

  term.type("k");
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  EXPECT_EQ(term.quit_from_menu(), 0) << term.screen_text();
}

}  // namespace
}  // namespace belz::testing
