// The program in a real terminal: tmux panes of different sizes, keys as
// terminals send them, the terminal given back on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/menu_rows.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

const std::vector<std::string> kMenu = main_menu_rows();

std::vector<std::string> menu_with_view_output_on() { return main_menu_rows(true); }

// The first rows of the pane, as many as expected.
std::vector<std::string> top_rows(const Tmux& term, std::size_t count) {
  std::vector<std::string> rows = term.screen();
  rows.resize(count);
  return rows;
}

bool shows_rows(const Tmux& term, const std::vector<std::string>& expected) {
  return eventually([&] { return top_rows(term, expected.size()) == expected; });
}

bool shows_menu(const Tmux& term) { return shows_rows(term, kMenu); }

// The cursor at column 8 of row 19, after "Coice: ".
bool cursor_after_prompt(const Tmux& term) {
  return eventually([&] { return term.cursor() == std::make_pair(8, 19); });
}

TEST(MenuInTerminal, ShowsTheMenuExactlyWithTheCursorAfterThePrompt) {
  Tmux term(shell_quote(program_path()));
  ASSERT_TRUE(shows_menu(term)) << term.screen_text();
  EXPECT_TRUE(cursor_after_prompt(term)) << term.cursor().first << "," << term.cursor().second;
}

TEST(MenuInTerminal, LargerTerminalShowsTheMenuTopLeft) {
  Tmux term(shell_quote(program_path()), 100, 30);
  std::vector<std::string> expected = kMenu;
  expected.resize(30);
  ASSERT_TRUE(shows_rows(term, expected)) << term.screen_text();
  EXPECT_TRUE(cursor_after_prompt(term)) << term.cursor().first << "," << term.cursor().second;
}

TEST(MenuInTerminal, SmallTerminalShowsANoticeUntilEnlarged) {
  Tmux term(shell_quote(program_path()), 60, 20);
  ASSERT_TRUE(term.wait_for("Please enlarge the terminal to 80x25 (it is 60x20)."))
      << term.screen_text();
  EXPECT_TRUE(term.wait_for("Esc or Ctrl-C quits BELZANTHOR!!")) << term.screen_text();
  term.resize(80, 25);
  ASSERT_TRUE(shows_menu(term)) << term.screen_text();
  EXPECT_TRUE(cursor_after_prompt(term)) << term.cursor().first << "," << term.cursor().second;
}

TEST(MenuInTerminal, ResizingWhileRunningKeepsTheScreen) {
  Tmux term(shell_quote(program_path()));
  ASSERT_TRUE(shows_menu(term)) << term.screen_text();
  term.type("v");
  ASSERT_TRUE(shows_rows(term, menu_with_view_output_on())) << term.screen_text();
  term.resize(79, 25);
  ASSERT_TRUE(term.wait_for("(it is 79x25)")) << term.screen_text();
  term.resize(80, 24);
  ASSERT_TRUE(term.wait_for("(it is 80x24)")) << term.screen_text();
  term.resize(90, 26);
  ASSERT_TRUE(shows_rows(term, menu_with_view_output_on())) << term.screen_text();
  term.resize(80, 25);
  ASSERT_TRUE(shows_rows(term, menu_with_view_output_on())) << term.screen_text();
  EXPECT_TRUE(cursor_after_prompt(term)) << term.cursor().first << "," << term.cursor().second;
}

TEST(MenuInTerminal, ViewOutputCreditAndArrows) {
  Tmux term(shell_quote(program_path()));
  ASSERT_TRUE(shows_menu(term)) << term.screen_text();
  term.type("v");
  ASSERT_TRUE(shows_rows(term, menu_with_view_output_on())) << term.screen_text();
  term.type("?");
  std::vector<std::string> credit = menu_with_view_output_on();
  credit[20] = "Vornhollow, 1996";
  ASSERT_TRUE(shows_rows(term, credit)) << term.screen_text();
  ASSERT_TRUE(shows_rows(term, menu_with_view_output_on())) << term.screen_text();
  // An arrow is 0 and its second code ('H', 'P', 'K', 'M'; End 'O'): two
  // choices that name nothing. The V after them is then taken as it stands.
  // (Home would be 'G', Large File Decryption, as on DOS.)
  term.keys({"Up", "Down", "Left", "Right", "End", "v"});
  ASSERT_TRUE(shows_menu(term)) << term.screen_text();
  EXPECT_TRUE(cursor_after_prompt(term)) << term.cursor().first << "," << term.cursor().second;
  term.keys({"F5"});
  credit = kMenu;
  credit[20] = "Vornhollow, 1996";
  ASSERT_TRUE(shows_rows(term, credit)) << term.screen_text();
  ASSERT_TRUE(shows_menu(term)) << term.screen_text();
}

// Keys as other terminals send them, and sequences no key means: none of
// them is a choice, none leaks as characters. Then PgDn (second code 'Q')
// ends the program.
TEST(MenuInTerminal, ForeignSequencesAreDecodedOrSwallowed) {
  Tmux term(shell_quote(program_path()));
  ASSERT_TRUE(shows_menu(term)) << term.screen_text();
  term.send_bytes("\x1b[[A\x1b[8~\x1b[1;5A\x1bOa\x1b[5^\x1b[99~\x1b[?1;2c\x1b[1;5X\x1bq\xc3\xa9v");
  ASSERT_TRUE(shows_rows(term, menu_with_view_output_on())) << term.screen_text();
  term.send_bytes("\x1b[6~");
  ASSERT_TRUE(term.wait_for("Hit any key to exit...")) << term.screen_text();
  term.type("x");
  EXPECT_EQ(term.wait_exit(), 0);
}

// Raw mode without signals or flow control: Ctrl-C, Ctrl-Z, Ctrl-S and
// Ctrl-\ are keys like any other.
TEST(MenuInTerminal, ControlKeysDoNotStopTheProgram) {
  Tmux term(shell_quote(program_path()));
  ASSERT_TRUE(shows_menu(term)) << term.screen_text();
  term.keys({"C-c", "C-z", "C-s", "C-\\", "v"});
  ASSERT_TRUE(shows_rows(term, menu_with_view_output_on())) << term.screen_text();
}

// Q, then any key: status 0, the terminal as it was, and that key dropped,
// not left for the shell (a Return left there would run an empty line, a
// letter would be put in front of the next command). While the program
// runs, the cursor keys and the keypad are in their application modes, as
// curses programs have them (smkx), and after it in their normal ones.
TEST(MenuInTerminal, QuitRestoresTheTerminalAndDropsTheLastKey) {
  ProgramRun run;
  Tmux term(run.command());
  const auto keypad_modes = [&] { return term.display("#{keypad_cursor_flag} #{keypad_flag}"); };
  ASSERT_TRUE(shows_menu(term)) << term.screen_text();
  EXPECT_EQ(keypad_modes(), "1 1");
  term.type("q");
  ASSERT_TRUE(term.wait_for("Hit any key to exit...")) << term.screen_text();
  std::vector<std::string> end = top_rows(term, 5);
  EXPECT_EQ(end, (std::vector<std::string>{"", "Thank you for using BELZANTHOR!!", "",
                                           "Hit any key to exit...", ""}));
  term.type("k");
  EXPECT_EQ(run.status(), "0\n") << term.screen_text();
  run.expect_terminal_restored();
  EXPECT_EQ(keypad_modes(), "0 0");
  term.type("next");
  term.keys({"Enter"});
  EXPECT_EQ(run.line_after(), "next\n");
}

// The Linux console has no keypad transmit mode: its keypad's application
// mode would make / * - the PF keys. There the keypad is left alone.
TEST(MenuInTerminal, OnTheLinuxConsoleTheKeypadIsLeftInItsNormalMode) {
  Tmux term("TERM=linux " + shell_quote(program_path()));
  ASSERT_TRUE(shows_menu(term)) << term.screen_text();
  EXPECT_EQ(term.display("#{keypad_cursor_flag} #{keypad_flag}"), "0 0");
  EXPECT_EQ(term.display("#{alternate_on}"), "1");
  EXPECT_EQ(term.quit_from_menu(), 0) << term.screen_text();
}

// The same with Return, the key that made the next command of sh fail.
TEST(MenuInTerminal, AReturnThatEndsTheEndScreenDoesNotReachTheShell) {
  ProgramRun run;
  Tmux term(run.command());
  ASSERT_TRUE(shows_menu(term)) << term.screen_text();
  term.type("q");
  ASSERT_TRUE(term.wait_for("Hit any key to exit...")) << term.screen_text();
  term.keys({"Enter"});
  EXPECT_EQ(run.status(), "0\n") << term.screen_text();
  term.type("after");
  term.keys({"Enter"});
  EXPECT_EQ(run.line_after(), "after\n");
}

class EndSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndSignal, EndsTheProgramAndRestoresTheTerminal) {
  ProgramRun run;
  Tmux term(run.command());
  ASSERT_TRUE(shows_menu(term)) << term.screen_text();
  pid_t pid = run.pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, GetParam()), 0);
  EXPECT_EQ(run.status(), std::to_string(128 + GetParam()) + "\n") << term.screen_text();
  run.expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const auto& test) { return std::string(sigabbrev_np(test.param)); });

// The terminal goes away under the program (the tmux server ends): the
// program ends at once, by SIGHUP, or by the hang-up itself when SIGHUP was
// ignored from the start.
class TerminalGone : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalGone, ProgramEndsPromptly) {
  TempDir dir;
  std::string pid_file = dir / "pid";
  Tmux term(without_exit_leak_check(std::string(GetParam()) + " echo $$ > " +
                                    shell_quote(pid_file + ".tmp") + "; mv " +
                                    shell_quote(pid_file + ".tmp") + " " + shell_quote(pid_file) +
                                    "; exec " + shell_quote(program_path())));
  ASSERT_TRUE(shows_menu(term)) << term.screen_text();
  pid_t pid = std::atoi(wait_for_file(pid_file).c_str());
  ASSERT_GT(pid, 0);
  term.kill();
  EXPECT_TRUE(eventually([&] { return process_gone(pid); })) << "pid " << pid;
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminalGone, ::testing::Values("", "trap '' HUP;"),
                         [](const auto& test) {
                           return std::string(*test.param ? "HangupIgnored" : "Hangup");
                         });

// The program on a pseudo-terminal of our own, with no tmux between: for
// what tmux cannot do, a hang-up under a program that ignores SIGHUP.
class OwnPty {
 public:
  explicit OwnPty(bool ignore_hangup) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    const std::string sanitizer_options = options_without_leak_check();
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::setenv("ASAN_OPTIONS", sanitizer_options.c_str(), 1);  // the hang-up ends it
      if (ignore_hangup) std::signal(SIGHUP, SIG_IGN);
      ::execl(program_path().c_str(), program_path().c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    EXPECT_GT(pid_, 0);
  }
  ~OwnPty() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    hang_up();
  }
  OwnPty(const OwnPty&) = delete;
  OwnPty& operator=(const OwnPty&) = delete;

  // Polls until the program has written the text.
  bool read_until(std::string_view text) {
    return read_until([&] { return output_.find(text) != std::string::npos; });
  }
  void hang_up() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // The program's wait status, once it has ended.
  std::optional<int> wait_status() {
    int status = 0;
    ended_ = eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
    return ended_ ? std::optional<int>(status) : std::nullopt;
  }
  const std::string& output() const { return output_; }

 private:
  bool read_until(const std::function<bool()>& done) {
    return read_pty_until(master_, output_, done);
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
};

// The far end closes while SIGHUP is ignored: the read or poll sees the
// hang-up, and the program gives the terminal back and ends with status 1
// instead of reading on.
TEST(MenuOnOwnPty, HangUpWithSighupIgnoredEndsWithStatus1) {
  OwnPty pty(true);
  ASSERT_TRUE(pty.read_until("Coice:")) << pty.output();
  pty.hang_up();
  std::optional<int> status = pty.wait_status();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 1);
}

// Standard input or output not a terminal: one line on stderr, status 1.
TEST(MenuInTerminal, WithoutATerminalSaysSoAndEndsWithStatus1) {
  TempDir dir;
  std::string program = shell_quote(program_path());
  std::string err = shell_quote(dir / "err");
  int status = std::system((program + " </dev/null >/dev/null 2>" + err).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_bytes(dir / "err"), "belzanthor: standard input and output must be a terminal\n");

  // In a terminal, but with the output going to a file.
  Tmux term(program + " >" + shell_quote(dir / "out") + " 2>" + err);
  EXPECT_EQ(term.wait_exit(), 1);
  EXPECT_EQ(read_bytes(dir / "err"), "belzanthor: standard input and output must be a terminal\n");
  EXPECT_EQ(read_bytes(dir / "out"), "");
}

}  // namespace
}  // namespace belz::testing

namespace belz::testing {
namespace {

// A paste of 10 MB into a prompt is read a terminal's queue at a time, as
// the editor reads one: the Enter typed after it answers the prompt as soon
// as the paste is in (a name that long opens no file), and the menu comes
// back on the next key.
TEST(MenuInTerminal, ATenMegabytePasteIntoAPromptIsTakenAndEnterActsRightAfterIt) {
  TempDir dir;
  write_bytes(dir / "paste.txt", std::string(10u << 20, 'x'));
  Tmux term("cd " + shell_quote(dir.path().string()) + " && exec " + shell_quote(program_path()));
  ASSERT_TRUE(shows_menu(term)) << term.screen_text();
  term.type("f");
  ASSERT_TRUE(term.wait_for("File Name:")) << term.screen_text();
  term.paste_file(dir / "paste.txt");
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("Error opening file...")) << term.screen_text();
  term.keys({"Enter"});
  ASSERT_TRUE(shows_menu(term)) << term.screen_text();
  EXPECT_EQ(term.quit_from_menu(), 0) << term.screen_text();
}

}  // namespace
}  // namespace belz::testing
