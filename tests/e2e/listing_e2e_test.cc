#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Names are UTF-8 on disk and shown as their characters; one code page 437
// lacks shows as '?', and a pattern typed with é or '?' finds its name.
TEST(ListingInTerminal, ShowsUtf8NamesAsTheirCharacters) {
  TempDir folder;
  write_bytes(folder / "caf\xc3\xa9.txt", "x");
  write_bytes(folder / "\xe6\x97\xa5\xe6\x9c\xac.txt", "x");
  Tmux term("cd " + shell_quote(folder.path().string()) + " && " + shell_quote(program_path()));
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();

  term.type("l");
  ASSERT_TRUE(term.wait_for("File Name (Enter for *.*):")) << term.screen_text();
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("Press any key...")) << term.screen_text();
  std::vector<std::string> rows = term.screen();
  EXPECT_EQ(rows[6], "caf\xc3\xa9.txt") << term.screen_text();
  EXPECT_EQ(rows[7], "??.txt") << term.screen_text();
  term.type("k");
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();

  term.type("l");
  ASSERT_TRUE(term.wait_for("File Name (Enter for *.*):")) << term.screen_text();
  term.send_bytes("CAF\xc3\xa9.*\r");
  ASSERT_TRUE(term.wait_for("Press any key...")) << term.screen_text();
  rows = term.screen();
  EXPECT_EQ(rows[4], "Directory listing of CAF\xc3\xa9.*:") << term.screen_text();
  EXPECT_EQ(rows[6], "caf\xc3\xa9.txt") << term.screen_text();
  EXPECT_EQ(rows[7], "") << term.screen_text();
  term.type("k");
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  EXPECT_EQ(term.quit_from_menu(), 0) << term.screen_text();
}

}  // namespace
}  // namespace belz::testing
