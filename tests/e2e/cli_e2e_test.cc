// The command line in a real terminal: the keys asked on it while the files
// come and go through redirections, and decrypted text shown on it safely.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

void enter(Tmux& term, std::string_view line) {
  term.type(line);
  term.keys({"Enter"});
}

// Runs the words in dir's folder, then shows "status=N" and saves the
// terminal's modes beside the ones from before.
std::string command_in(const TempDir& dir, const std::string& words) {
  return "cd " + shell_quote(dir.path().string()) + " && stty -a > before; " +
         shell_quote(program_path()) + " " + words +
         "; echo status=$?; stty -a > after.tmp; mv after.tmp after; sleep 600";
}

TEST(CommandLineTerminal, AsksTheKeysOnTheTerminalWhileFilesAreRedirected) {
  TempDir dir;
  write_bytes(dir / "hi.txt", "Hi\n");
  Tmux term(command_in(dir, "encrypt -o hi.enc < hi.txt"));
  ASSERT_TRUE(term.wait_for("Enter the number of keys (1-15):")) << term.screen_text();
  enter(term, "0");
  // An answer outside 1-15 asks again.
  ASSERT_TRUE(eventually([&] {
    const std::string screen = term.screen_text();
    const std::size_t zero = screen.find("(1-15): 0");
    return zero != std::string::npos && screen.find("(1-15):", zero + 1) != std::string::npos;
  })) << term.screen_text();
  enter(term, "2");
  ASSERT_TRUE(term.wait_for("Enter code key 1:")) << term.screen_text();
  term.type("Ab");
  ASSERT_TRUE(term.wait_for("Enter code key 1: **")) << term.screen_text();
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("Enter code key 2:")) << term.screen_text();
  enter(term, "B");
  ASSERT_TRUE(term.wait_for("status=0")) << term.screen_text();
  // Standard error is the terminal: the run ends with its summary.
  EXPECT_TRUE(term.wait_for("standard input: 3 characters encrypted, 6 bytes written."))
      << term.screen_text();
  EXPECT_EQ(term.screen_text().find("Ab"), std::string::npos) << term.screen_text();
  // H, i and the line feed under A XOR B (3).
  EXPECT_EQ(read_bytes(dir / "hi.enc"), "K0j0md");
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "after"); }));
  EXPECT_EQ(read_bytes(dir / "after"), read_bytes(dir / "before"));
}

TEST(CommandLineTerminal, CtrlCAtTheKeyPromptEndsTheRunAndGivesTheTerminalBack) {
  TempDir dir;
  write_bytes(dir / "hi.txt", "Hi\n");
  // The shell catches SIGINT so that it lives on to tell the status; the
  // program gets the default action back when it starts.
  Tmux term("trap true INT; " + command_in(dir, "encrypt -o hi.enc hi.txt"));
  ASSERT_TRUE(term.wait_for("Enter the number of keys (1-15):")) << term.screen_text();
  enter(term, "1");
  ASSERT_TRUE(term.wait_for("Enter code key :")) << term.screen_text();
  term.type("x");
  ASSERT_TRUE(term.wait_for("Enter code key : *")) << term.screen_text();
  term.keys({"C-c"});
  ASSERT_TRUE(term.wait_for("status=130")) << term.screen_text();
  EXPECT_EQ(term.screen_text().find("belzanthor:"), std::string::npos) << term.screen_text();
  EXPECT_FALSE(std::filesystem::exists(dir / "hi.enc"));
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "after"); }));
  EXPECT_EQ(read_bytes(dir / "after"), read_bytes(dir / "before"));
}

// Ctrl-Z at the key prompt, from an interactive shell: the shell gets the
// terminal as it was, and after fg the question is asked again on a line
// of its own, keys still unechoed, with what was typed before kept.
TEST(CommandLineTerminal, CtrlZAtTheKeyPromptGivesTheShellItsTerminalAndFgAsksOn) {
  TempDir dir;
  write_bytes(dir / "hi.txt", "Hi\n");
  Tmux term("env HISTFILE=/dev/null PS1='$ ' bash --norc --noprofile -i");
  ASSERT_TRUE(term.wait_for("$")) << term.screen_text();
  enter(term, "cd " + shell_quote(dir.path().string()) + " && stty -a > before");
  enter(term, shell_quote(program_path()) + " encrypt -o hi.enc hi.txt");
  ASSERT_TRUE(term.wait_for("Enter the number of keys (1-15):")) << term.screen_text();
  enter(term, "1");
  ASSERT_TRUE(term.wait_for("Enter code key :")) << term.screen_text();
  term.type("A");
  ASSERT_TRUE(term.wait_for("Enter code key : *")) << term.screen_text();
  term.keys({"C-z"});
  ASSERT_TRUE(term.wait_for("Stopped")) << term.screen_text();
  enter(term, "stty -a > stopped.tmp && mv stopped.tmp stopped");
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "stopped"); }));
  EXPECT_EQ(read_bytes(dir / "stopped"), read_bytes(dir / "before"));
  enter(term, "fg");
  // Shown again: the prompt stands twice, the second time with its star.
  ASSERT_TRUE(eventually([&] {
    const std::string screen = term.screen_text();
    const std::size_t first = screen.find("Enter code key : *");
    return first != std::string::npos &&
           screen.find("Enter code key : *", first + 1) != std::string::npos;
  })) << term.screen_text();
  term.type("B");
  ASSERT_TRUE(term.wait_for("Enter code key : **")) << term.screen_text();
  EXPECT_EQ(term.screen_text().find("AB"), std::string::npos) << term.screen_text();
  term.keys({"Enter"});
  enter(term, "echo status=$? && stty -a > after.tmp && mv after.tmp after");
  ASSERT_TRUE(term.wait_for("status=0")) << term.screen_text();
  // A key's first character is the one that counts: the A typed before the
  // stop.
  enter(term, shell_quote(program_path()) + " encrypt -q -k A -o want.enc hi.txt; echo want=$?");
  ASSERT_TRUE(term.wait_for("want=0")) << term.screen_text();
  EXPECT_EQ(read_bytes(dir / "hi.enc"), read_bytes(dir / "want.enc"));
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "after"); }));
  EXPECT_EQ(read_bytes(dir / "after"), read_bytes(dir / "before"));
}

// A file whose text sets the window title, clears the screen, changes the
// colours and takes the alternate screen, with C1 bytes too: decrypted to
// the terminal, every such byte shows as its glyph and none takes effect.
TEST(CommandLineTerminal, HostileTextDecryptedToTheTerminalLeavesItAsItWas) {
  TempDir dir;
  const std::string hostile =
      "\x1b]0;pwned\x07\x1b]2;pwned\x1b\\\x1b[2J\x1b[31;44mred\x1b[?1049h\x1b[?25l"
      "\x9b"
      "31m\x9d"
      "0;pwned\x9c\x1b"
      "c end\n";
  write_bytes(dir / "hostile.enc", encrypted_with_at(hostile));
  Tmux term("printf 'ready\\n'; read line; " + command_in(dir, "decrypt -k @ hostile.enc"));
  ASSERT_TRUE(term.wait_for("ready")) << term.screen_text();
  const std::string title = term.display("#{pane_title}");
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("status=0")) << term.screen_text();
  EXPECT_TRUE(term.wait_for("red")) << term.screen_text();
  EXPECT_TRUE(term.wait_for("c end")) << term.screen_text();
  EXPECT_TRUE(term.wait_for("ready")) << "the screen was cleared: " << term.screen_text();
  EXPECT_EQ(term.display("#{pane_title}"), title);
  EXPECT_EQ(term.display("#{alternate_on} #{cursor_flag}"), "0 1");
}

}  // namespace
}  // namespace belz::testing
