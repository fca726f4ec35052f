#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

// Tens of MB of DOS text: enough for the bar to show from the first block.
std::string large_text() {
  std::string text;
  for (int line = 0; text.size() < 24'000'000; ++line) {
    text += "Line " + std::to_string(line) + " of a large text, with \x01 and \xe9 in it.\r\n";
  }
  return text;
}

// Types an answer at a prompt once the prompt shows.
void answer(Tmux& term, std::string_view prompt, const std::string& text) {
  ASSERT_TRUE(term.wait_for(prompt)) << term.screen_text();
  term.type(text);
  term.keys({"Enter"});
}

// F and G on a large text, in a program started by the sh words given
// before it.
void encrypt_and_decrypt_a_large_text(const std::string& environment) {
  TempDir dir;
  const std::string text = large_text();
  write_bytes(dir.path() / "big.txt", text);
  Tmux term("cd " + shell_quote(dir.path().string()) + " && exec " + environment +
            shell_quote(program_path()));
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();

  term.type("f");
  answer(term, "File Name:", "big.txt");
  answer(term, "Enter the number of keys (1-15):", "2");
  answer(term, "Enter code key 1:", "secret");
  answer(term, "Enter code key 2:", "word");
  answer(term, "Save as File Name:", "big.enc");
  ASSERT_TRUE(term.wait_for("characters encrypted", 60s)) << term.screen_text();
  EXPECT_TRUE(term.wait_for("Encrypting... (Esc cancels)")) << term.screen_text();
  EXPECT_TRUE(term.wait_for(" 100% [")) << term.screen_text();
  ASSERT_TRUE(term.wait_for("Hit any key to continue...")) << term.screen_text();
  term.type(" ");

  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  term.type("g");
  answer(term, "File Name:", "big.enc");
  answer(term, "Enter the number of keys (1-15):", "2");
  answer(term, "Enter code key 1:", "w");
  answer(term, "Enter code key 2:", "s");
  answer(term, "Save as File Name:", "back.txt");
  ASSERT_TRUE(term.wait_for("characters restored", 60s)) << term.screen_text();
  EXPECT_TRUE(term.wait_for("Decrypting... (Esc cancels)")) << term.screen_text();
  ASSERT_TRUE(term.wait_for("Hit any key to continue...")) << term.screen_text();
  term.type(" ");

  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  EXPECT_EQ(term.quit_from_menu(), 0) << term.screen_text();
  const auto returns = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
  EXPECT_EQ(read_bytes(dir.path() / "big.enc").size(), 2 * (text.size() - returns));
  EXPECT_TRUE(read_bytes(dir.path() / "back.txt") == text);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"back.txt", "big.enc", "big.txt"}));
}

TEST(LargeFilesInTerminal, EncryptAndDecryptATextOfTensOfMegabytes) {
  encrypt_and_decrypt_a_large_text("");
}

// Where the system gives the program no thread (a pids cgroup or a used-up
// RLIMIT_NPROC), it reads and writes on its own.
TEST(LargeFilesInTerminal, EncryptAndDecryptATextOfTensOfMegabytesWithoutThreads) {
  std::string environment = "env ";
  for (const std::string& assignment : without_threads())
    environment += shell_quote(assignment) + " ";
  encrypt_and_decrypt_a_large_text(environment);
}

}  // namespace
}  // namespace belz::testing
