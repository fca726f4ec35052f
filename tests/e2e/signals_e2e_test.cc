// The program in a real terminal against signals and job control: every
// ending signal, at the menu and in the middle of a large run, gives the
// terminal back as it was found; a stop gives it back and `fg` takes it
// again with the whole screen drawn; a terminal that takes no output does
// not hold an ending signal; a terminal too small drops the keys typed at
// its notice and is asked to grow.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

void enter(Tmux& term, std::string_view line) {
  term.type(line);
  term.keys({"Enter"});
}

// A sparse input far larger than a run can finish in a test, read at the
// speed of memory, so that F is certainly in the middle of its run.
constexpr off_t kHugeInput = off_t{64} << 30;

// A folder for one run: the program's launcher, which notes its pid, and
// what the shell notes about it (its exit status, the terminal's modes
// before and after), each file written whole so that a poll never sees
// half of one.
class Folder {
 public:
  Folder() {
    write_bytes(dir_ / "launch.sh",
                "echo $$ > pid.tmp; mv pid.tmp pid; exec " + shell_quote(program_path()) + "\n");
    const int huge = ::open((dir_ / "huge").c_str(), O_WRONLY | O_CREAT, 0600);
    EXPECT_EQ(::ftruncate(huge, kHugeInput), 0);
    ::close(huge);
  }
  std::string path() const { return dir_.path().string(); }
  std::string file(const char* name) const { return wait_for_file(dir_ / name); }
  pid_t pid() const { return std::atoi(file("pid").c_str()); }
  std::vector<std::string> names() const { return dir_.names(); }

 private:
  TempDir dir_;
};

// sh runs the program once and notes how it ended.
std::string run_once(const Folder& folder) {
  return "cd " + shell_quote(folder.path()) +
         " && ulimit -c 0; stty -a > before; sh launch.sh; echo $? > status.tmp;"
         " stty -a > stty.tmp; mv status.tmp status; mv stty.tmp stty; sleep 600";
}

// The cursor keys' and the keypad's application modes, "1 1" while the
// program has the terminal.
std::string keypad_modes(const Tmux& term) {
  return term.display("#{keypad_cursor_flag} #{keypad_flag}");
}

// The pane as it was before the program: the same modes, the main screen,
// auto-wrap on, the cursor keys and the keypad in their normal mode.
void expect_terminal_as_it_was(const Tmux& term, const Folder& folder, const char* after) {
  const std::string modes = folder.file(after);
  ASSERT_FALSE(modes.empty()) << term.screen_text();
  EXPECT_EQ(modes, folder.file("before"));
  EXPECT_EQ(term.display("#{alternate_on}"), "0");
  EXPECT_EQ(term.display("#{wrap_flag}"), "1");
  EXPECT_EQ(keypad_modes(term), "0 0");
}

// From the menu: F of the huge input into /dev/null, up to its running bar.
void start_huge_run(Tmux& term) {
  term.type("f");
  ASSERT_TRUE(term.wait_for("File Name:")) << term.screen_text();
  enter(term, "huge");
  ASSERT_TRUE(term.wait_for("Enter the number of keys")) << term.screen_text();
  enter(term, "1");
  ASSERT_TRUE(term.wait_for("Enter code key :")) << term.screen_text();
  enter(term, "k");
  ASSERT_TRUE(term.wait_for("Save as File Name:")) << term.screen_text();
  enter(term, "/dev/null");
  ASSERT_TRUE(term.wait_for("(Esc cancels)")) << term.screen_text();
}

// --- Ending signals ----------------------------------------------------------

struct Ending {
  int signal_number;
  bool in_large_run;
};

void PrintTo(const Ending& ending, std::ostream* out) {
  *out << sigabbrev_np(ending.signal_number) << (ending.in_large_run ? " in F" : " at the menu");
}

class EndingSignal : public ::testing::TestWithParam<Ending> {};

TEST_P(EndingSignal, EndsTheProgramByItWithTheTerminalAsItWas) {
  Folder folder;
  Tmux term(run_once(folder));
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  EXPECT_TRUE(eventually([&] { return keypad_modes(term) == "1 1"; })) << keypad_modes(term);
  if (GetParam().in_large_run) start_huge_run(term);
  const pid_t pid = folder.pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, GetParam().signal_number), 0);
  EXPECT_EQ(folder.file("status"), std::to_string(128 + GetParam().signal_number) + "\n")
      << term.screen_text();
  expect_terminal_as_it_was(term, folder, "stty");
  EXPECT_EQ(folder.names(),
            (std::vector<std::string>{"before", "huge", "launch.sh", "pid", "status", "stty"}));
}

std::vector<Ending> every_ending() {
  std::vector<Ending> endings;
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                            SIGXCPU, SIGPROF, SIGPWR, SIGSYS, SIGTRAP}) {
    endings.push_back({signal_number, false});
    endings.push_back({signal_number, true});
  }
  return endings;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(every_ending()),
                         [](const auto& test) {
                           return std::string(sigabbrev_np(test.param.signal_number)) +
                                  (test.param.in_large_run ? "InALargeRun" : "AtTheMenu");
                         });

// --- Job control ---------------------------------------------------------------

// The program run from an interactive bash in the pane, so that there is
// job control: a stop shows bash's prompt, `fg` continues the program.
class Stopped : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(term_.wait_for("$")) << term_.screen_text();
    enter(term_,
          "cd " + shell_quote(folder_.path()) + " && stty -a > before.tmp && mv before.tmp before");
    ASSERT_FALSE(folder_.file("before").empty()) << term_.screen_text();
    enter(term_, "sh launch.sh");
    ASSERT_TRUE(term_.wait_for("Coice:")) << term_.screen_text();
  }

  // Stops the program as job control does, checks that bash has the
  // terminal as it was, and brings the program back with fg.
  void stop_and_continue() {
    ++stops_;
    ASSERT_EQ(::kill(folder_.pid(), SIGTSTP), 0);
    ASSERT_TRUE(eventually([&] { return count("Stopped") == stops_; })) << term_.screen_text();
    const std::string name = "stopped" + std::to_string(stops_);
    enter(term_, "stty -a > " + name + ".tmp && mv " + name + ".tmp " + name);
    expect_terminal_as_it_was(term_, folder_, name.c_str());
    enter(term_, "fg");
    ASSERT_TRUE(eventually([&] { return term_.display("#{alternate_on}") == "1"; }))
        << term_.screen_text();
    EXPECT_TRUE(eventually([&] { return keypad_modes(term_) == "1 1"; })) << keypad_modes(term_);
  }

  // How often the text stands on the screen.
  int count(std::string_view text) const {
    const std::string screen = term_.screen_text();
    int found = 0;
    for (auto at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) {
      ++found;
    }
    return found;
  }

  // Quits from the menu and checks the exit status bash saw.
  void quit() {
    ASSERT_TRUE(term_.wait_for("Coice:")) << term_.screen_text();
    term_.type("q");
    ASSERT_TRUE(term_.wait_for("Hit any key to exit...")) << term_.screen_text();
    term_.type("k");
    ASSERT_TRUE(eventually([&] { return term_.display("#{alternate_on}") == "0"; }));
    enter(term_, "echo $? > status.tmp && mv status.tmp status");
    EXPECT_EQ(folder_.file("status"), "0\n") << term_.screen_text();
  }

  Folder folder_;
  int stops_ = 0;
  Tmux term_{"env HISTFILE=/dev/null PS1='$ ' bash --norc --noprofile -i"};
};

// After fg the whole menu is drawn again and a key acts at once.
TEST_F(Stopped, AtTheMenuFgGivesAWorkingMenu) {
  ASSERT_NO_FATAL_FAILURE(stop_and_continue());
  ASSERT_TRUE(term_.wait_for("Q) Quit BELZANTHOR!!")) << term_.screen_text();
  ASSERT_TRUE(term_.wait_for("BELZANTHOR!! Ver. 2.0 Beta")) << term_.screen_text();
  term_.type("v");
  EXPECT_TRUE(term_.wait_for("View Output ON")) << term_.screen_text();
  quit();
}

// Stopped twice in the middle of F: the bar is drawn again, keys are raw
// again, and Esc cancels the run.
TEST_F(Stopped, InALargeRunFgGivesARunThatEscCancels) {
  ASSERT_NO_FATAL_FAILURE(start_huge_run(term_));
  ASSERT_NO_FATAL_FAILURE(stop_and_continue());
  ASSERT_NO_FATAL_FAILURE(stop_and_continue());
  ASSERT_TRUE(term_.wait_for("(Esc cancels)")) << term_.screen_text();
  term_.keys({"Escape"});
  ASSERT_TRUE(term_.wait_for("Cancelled: nothing written.")) << term_.screen_text();
  term_.type("k");
  quit();
}

// F waits in a read of a FIFO whose writer is silent, not in a wait for a
// key: the stop still gives the terminal back at once, and after fg the
// run goes on when the input comes.
TEST_F(Stopped, InAReadOfASilentFifoTheStopIsAtOnce) {
  const std::string feed = folder_.path() + "/feed";
  ASSERT_EQ(::mkfifo(feed.c_str(), 0600), 0);
  term_.type("f");
  ASSERT_TRUE(term_.wait_for("File Name:")) << term_.screen_text();
  enter(term_, "feed");
  ASSERT_TRUE(term_.wait_for("Enter the number of keys")) << term_.screen_text();
  const int writer = ::open(feed.c_str(), O_WRONLY | O_NONBLOCK);  // there, and silent
  ASSERT_GE(writer, 0);
  enter(term_, "1");
  ASSERT_TRUE(term_.wait_for("Enter code key :")) << term_.screen_text();
  enter(term_, "k");
  // Once the program has taken the Enter, F reads its input's first block,
  // with the cursor shown below the key's row. A stop before then would
  // drop the Enter, as it drops every key typed ahead, and F would not
  // start; that the Enter has left the terminal's queue does not yet say
  // that it was there to be read.
  ASSERT_TRUE(eventually([&] {
    const std::vector<std::string> rows = term_.screen();
    for (std::size_t row = 0; row < rows.size(); ++row) {
      if (rows[row].starts_with("Enter code key :")) {
        return term_.cursor() == std::pair<int, int>(1, static_cast<int>(row) + 2);
      }
    }
    return false;
  })) << term_.screen_text();
  ASSERT_TRUE(eventually([&] {
    std::ifstream stat("/proc/" + std::to_string(folder_.pid()) + "/wchan");
    std::string waiting;
    stat >> waiting;
    // Asleep in the wait of the FIFO's read, which is a poll beside the
    // signals' wake-up and the keyboard.
    return waiting.find("poll") != std::string::npos;
  })) << term_.screen_text();
  ASSERT_NO_FATAL_FAILURE(stop_and_continue());
  ASSERT_EQ(::write(writer, "abc", 3), 3);
  ::close(writer);
  ASSERT_TRUE(term_.wait_for("Save as File Name:")) << term_.screen_text();
  enter(term_, "/dev/null");
  ASSERT_TRUE(term_.wait_for("3 characters encrypted")) << term_.screen_text();
  term_.type("k");
  quit();
}

// --- A terminal that takes no output --------------------------------------

// The program on a pseudo-terminal of our own, whose output the test stops
// reading.
class StalledPty {
 public:
  StalledPty() {
    pid_ = start_on_pty(80, 25, &master_);
    EXPECT_GT(pid_, 0);
  }
  ~StalledPty() {
    if (!ended_) ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(master_);
  }
  StalledPty(const StalledPty&) = delete;
  StalledPty& operator=(const StalledPty&) = delete;

  bool read_until(std::string_view text) {
    return read_pty_until(master_, output_,
                          [&] { return output_.find(text) != std::string::npos; });
  }

  // Makes the program redraw its whole screen, over and over, without
  // reading any of it, until the terminal takes no more: the output waiting
  // to be read stops growing, though each resize asks for a full redraw.
  bool fill_output() {
    int waiting = 0;
    for (int resize = 0; resize < 5000; ++resize) {
      winsize size{};
      size.ws_col = static_cast<unsigned short>(80 + resize % 2);
      size.ws_row = 25;
      ::ioctl(master_, TIOCSWINSZ, &size);
      const int before = waiting;
      if (!eventually([&] { return ::ioctl(master_, FIONREAD, &waiting) == 0 && waiting > before; },
                      2s)) {
        return true;
      }
    }
    return false;
  }

  // The wait status, polled for up to the bound.
  std::optional<int> wait_status(std::chrono::milliseconds bound) {
    int status = 0;
    ended_ = eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, bound);
    return ended_ ? std::optional<int>(status) : std::nullopt;
  }
  pid_t pid() const { return pid_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
};

TEST(StalledTerminal, SigtermEndsTheProgramWithinASecond) {
  StalledPty pty;
  ASSERT_TRUE(pty.read_until("Coice:"));
  ASSERT_TRUE(pty.fill_output());
  ASSERT_EQ(::kill(pty.pid(), SIGTERM), 0);
  std::optional<int> status = pty.wait_status(1s);
  ASSERT_TRUE(status.has_value()) << "still running a second after SIGTERM";
  ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
}

// --- A terminal too small ---------------------------------------------------

// Keys typed at the notice would act on a screen nobody sees: E, then a
// name and Q, Alt+X and Ctrl+Space (0 and 3). Once enlarged, the menu
// stands as it was and works.
TEST(SmallTerminal, KeysAtTheNoticeDoNothing) {
  Folder folder;
  Tmux term(run_once(folder), 80, 24);
  ASSERT_TRUE(term.wait_for("Please enlarge the terminal to 80x25")) << term.screen_text();
  term.type("e");
  term.keys({"Enter"});
  term.type("qx");
  term.keys({"Up", "M-x", "C-Space", "C-d", "C-z"});
  term.type("q");
  ASSERT_TRUE(term.wait_for("Please enlarge")) << term.screen_text();
  term.resize(80, 25);
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  EXPECT_EQ(term.screen_text().find("File Name"), std::string::npos) << term.screen_text();
  EXPECT_EQ(term.screen_text().find("Hit any key"), std::string::npos) << term.screen_text();
  term.type("v");
  EXPECT_TRUE(term.wait_for("View Output ON")) << term.screen_text();
  term.type("q");
  ASSERT_TRUE(term.wait_for("Hit any key to exit...")) << term.screen_text();
  term.type("k");
  EXPECT_EQ(folder.file("status"), "0\n");
}

// A user who cannot enlarge the terminal has a way out: Ctrl-C or Esc at
// the notice ends the program as Q's end screen does, status 0 and the
// terminal as it was.
class SmallTerminalLeft : public ::testing::TestWithParam<const char*> {};

TEST_P(SmallTerminalLeft, ByAKeyAtTheNoticeWithTheTerminalAsItWas) {
  Folder folder;
  Tmux term(run_once(folder), 80, 24);
  ASSERT_TRUE(term.wait_for("Please enlarge the terminal to 80x25")) << term.screen_text();
  term.keys({GetParam()});
  EXPECT_EQ(folder.file("status"), "0\n") << term.screen_text();
  expect_terminal_as_it_was(term, folder, "stty");
}

INSTANTIATE_TEST_SUITE_P(Keys, SmallTerminalLeft, ::testing::Values("C-c", "Escape"),
                         [](const auto& key) {
                           return std::string(key.param) == "C-c" ? "CtrlC" : "Esc";
                         });

// On a pseudo-terminal of 80x24 the program asks for 80x25, and on the way
// out for the old size back: when the window still has the size it was
// given, not when the user has sized it since.
struct SizeCase {
  const char* name;
  unsigned short columns_then;
  unsigned short rows_then;
  bool asks_back;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class WindowSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WindowSize, AskedToGrowAndBack) {
  int master = -1;
  const pid_t pid = start_on_pty(80, 24, &master);
  ASSERT_GT(pid, 0);
  winsize size{};
  std::string output;
  auto read_until = [&](std::string_view text) {
    return read_pty_until(master, output, [&] { return output.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(read_until("\x1b[8;25;80t")) << output;
  size.ws_col = GetParam().columns_then;
  size.ws_row = GetParam().rows_then;
  ::ioctl(master, TIOCSWINSZ, &size);
  EXPECT_TRUE(read_until("Coice:")) << output;
  EXPECT_GE(quit_on_pty(master, pid, &output), 0) << output;
  read_until("");
  EXPECT_EQ(output.find("\x1b[8;24;80t") != std::string::npos, GetParam().asks_back) << output;
  ::close(master);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowSize,
                         ::testing::Values(SizeCase{"Grown", 80, 25, true},
                                           SizeCase{"SizedByTheUser", 100, 40, false}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace belz::testing
