// The program in a real terminal under faults: signals in a dialogue, in a
// save and in the middle of a large run, the terminal going away, text full
// of escape sequences on the screen, and a storm of keys. Each time nothing
// is lost: the program ends promptly, no temporary file is left, an earlier
// file is whole, and the terminal is given back as it was found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

void enter(Tmux& term, std::string_view line) {
  term.type(line);
  term.keys({"Enter"});
}

const std::string kText = "The first line.\nThe second line.\n";
const std::string kOld = "an earlier file\r\n";

std::string signal_name(int signal_number) { return sigabbrev_np(signal_number); }

// From the menu, starts the command on the file, up to its question of how
// many keys.
void open_with(Tmux& term, std::string_view command, std::string_view file) {
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  term.type(command);
  ASSERT_TRUE(term.wait_for("File Name:")) << term.screen_text();
  enter(term, file);
  ASSERT_TRUE(term.wait_for("Enter the number of keys")) << term.screen_text();
}

// Answers the key dialogue with one key, up to the question of the name to
// save as.
void give_one_key(Tmux& term, std::string_view key) {
  enter(term, "1");
  ASSERT_TRUE(term.wait_for("Enter code key :")) << term.screen_text();
  enter(term, key);
  ASSERT_TRUE(term.wait_for("Save as File Name:")) << term.screen_text();
}

// How many blocks of 4096 bytes a FIFO is fed: as many as it takes without
// waiting, or a given number.
constexpr int kAsManyAsItTakes = -1;

// Starts F on the FIFO "feed" in the run's folder, fed `blocks` blocks and
// then held open without writing by *writer, and saves it as "out", an
// earlier file of that name beside it: the run is then caught in the
// middle, waiting for its input.
void start_large_run_on_a_held_fifo(Tmux& term, const ProgramRun& run, int blocks, int* writer) {
  ASSERT_EQ(::mkfifo((run / "feed").c_str(), 0600), 0);
  write_bytes(run / "out", kOld);
  ASSERT_NO_FATAL_FAILURE(open_with(term, "f", "feed"));
  // The program holds the FIFO open for reading now.
  *writer = ::open((run / "feed").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(*writer, 0);
  const std::string block(4096, 'a');
  if (blocks == kAsManyAsItTakes) {
    while (::write(*writer, block.data(), block.size()) > 0) {
    }
  }
  for (int i = 0; i < blocks; ++i) ASSERT_EQ(::write(*writer, block.data(), block.size()), 4096);
  ASSERT_NO_FATAL_FAILURE(give_one_key(term, "k"));
  enter(term, "out");
}

// --- Signals ---------------------------------------------------------------

class SignalMidCommand : public ::testing::TestWithParam<int> {
 protected:
  // Starts E on a text with an earlier output file beside it, and brings it
  // to the prompt of the key.
  void start_encryption() {
    write_bytes(run_ / "text", kText);
    write_bytes(run_ / "out", kOld);
    ASSERT_NO_FATAL_FAILURE(open_with(term_, "e", "text"));
    enter(term_, "1");
    ASSERT_TRUE(term_.wait_for("Enter code key :")) << term_.screen_text();
  }

  // The program ended by the signal, the terminal as it was, and only these
  // files in its folder.
  void expect_ended_cleanly(const std::vector<std::string>& names) {
    ASSERT_EQ(::kill(run_.pid(), GetParam()), 0);
    EXPECT_EQ(run_.status(), std::to_string(128 + GetParam()) + "\n") << term_.screen_text();
    run_.expect_terminal_restored();
    EXPECT_EQ(run_.names(), names);
  }

  ProgramRun run_;
  Tmux term_{run_.command()};
};

TEST_P(SignalMidCommand, InTheKeyDialogueLeavesTheEarlierFile) {
  start_encryption();
  term_.type("se");  // part of a key
  expect_ended_cleanly({"out", "text"});
  EXPECT_EQ(read_bytes(run_ / "out"), kOld);
}

// The signal comes as the save starts: the file is then either the earlier
// one or the new one whole, never a part, and no temporary file is left.
TEST_P(SignalMidCommand, DuringASaveLeavesOneWholeFile) {
  start_encryption();
  enter(term_, "k");
  ASSERT_TRUE(term_.wait_for("Save as File Name:")) << term_.screen_text();
  enter(term_, "out");
  expect_ended_cleanly({"out", "text"});
  const std::string out = read_bytes(run_ / "out");
  EXPECT_TRUE(out == kOld || out.size() == 2 * (kText.size())) << out;
}

// F reads a FIFO that the test feeds and then holds open without writing:
// the run is caught in the middle, waiting for its input.
TEST_P(SignalMidCommand, InTheMiddleOfALargeRunRemovesItsTemporaryFile) {
  int writer = -1;
  ASSERT_NO_FATAL_FAILURE(start_large_run_on_a_held_fifo(term_, run_, kAsManyAsItTakes, &writer));
  // The run is under way once its temporary file is open.
  ASSERT_TRUE(eventually([&] {
    return run_.holds_a_file_besides({"feed", "out"});
  })) << term_.screen_text();
  expect_ended_cleanly({"feed", "out"});
  EXPECT_EQ(read_bytes(run_ / "out"), kOld);
  ::close(writer);
}

// The writer of F's FIFO stops writing: once F has read all there was and
// waits for more, the signal ends it within a second, with nothing written.
TEST_P(SignalMidCommand, WaitingForAFifoThatStoppedEndsWithinASecond) {
  int writer = -1;
  ASSERT_NO_FATAL_FAILURE(start_large_run_on_a_held_fifo(term_, run_, 8, &writer));
  // F has taken everything the FIFO held, and waits for more.
  ASSERT_TRUE(eventually([&] {
    int held = -1;
    return ::ioctl(writer, FIONREAD, &held) == 0 && held == 0 &&
           run_.holds_a_file_besides({"feed", "out"});
  })) << term_.screen_text();
  const pid_t pid = run_.pid();
  ASSERT_EQ(::kill(pid, GetParam()), 0);
  EXPECT_TRUE(eventually([&] { return process_gone(pid); }, 1s)) << term_.screen_text();
  EXPECT_EQ(run_.status(), std::to_string(128 + GetParam()) + "\n") << term_.screen_text();
  EXPECT_EQ(run_.names(), (std::vector<std::string>{"feed", "out"}));
  EXPECT_EQ(read_bytes(run_ / "out"), kOld);
  ::close(writer);
}

// SIGKILL cannot be handled: where the system offers unnamed files, the
// run's temporary file has no name, so the folder keeps only what it had.
TEST(KilledMidCommand, ALargeRunLeavesNoFile) {
  ProgramRun run;
  Tmux term{run.command()};
  const int probe = platform::open_unnamed_file(run / "");
  if (probe < 0) GTEST_SKIP() << "no unnamed files here";
  ::close(probe);
  int writer = -1;
  ASSERT_NO_FATAL_FAILURE(start_large_run_on_a_held_fifo(term, run, kAsManyAsItTakes, &writer));
  ASSERT_TRUE(eventually([&] {
    return run.holds_a_file_besides({"feed", "out"});
  })) << term.screen_text();
  ASSERT_EQ(::kill(run.pid(), SIGKILL), 0);
  EXPECT_EQ(run.status(), std::to_string(128 + SIGKILL) + "\n");
  EXPECT_EQ(run.names(), (std::vector<std::string>{"feed", "out"}));
  EXPECT_EQ(read_bytes(run / "out"), kOld);
  ::close(writer);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidCommand, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& test) { return signal_name(test.param); });

// --- The terminal going away ------------------------------------------------

// The tmux server ends under the program: at the menu, in a dialogue, in
// the editor. The program ends within a few seconds and leaves nothing.
struct Place {
  const char* name;
  std::function<void(Tmux&)> go;
};

class TerminalGoneMidCommand : public ::testing::TestWithParam<Place> {};

void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

TEST_P(TerminalGoneMidCommand, TheProgramEndsAndLeavesNothing) {
  ProgramRun run;
  write_bytes(run / "text", kText);
  Tmux term(without_exit_leak_check(run.command()));
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  GetParam().go(term);
  const pid_t pid = run.pid();
  ASSERT_GT(pid, 0);
  term.kill();
  EXPECT_TRUE(eventually([&] { return process_gone(pid); }, 5s)) << "pid " << pid;
  EXPECT_EQ(run.names(), std::vector<std::string>{"text"});
}

INSTANTIATE_TEST_SUITE_P(
    Places, TerminalGoneMidCommand,
    ::testing::Values(Place{"Menu", [](Tmux&) {}},
                      Place{"KeyDialogue",
                            [](Tmux& term) {
                              term.type("e");
                              ASSERT_TRUE(term.wait_for("File Name:"));
                              enter(term, "text");
                              ASSERT_TRUE(term.wait_for("Enter the number of keys"));
                            }},
                      Place{"Editor",
                            [](Tmux& term) {
                              term.type("t");
                              ASSERT_TRUE(term.wait_for("Text Editor Menu"));
                              term.type("e");
                              ASSERT_TRUE(term.wait_for("Hit  'Esc'  to exit editor screen..."));
                              term.type("typed but not saved");
                            }}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Bad input on the screen ------------------------------------------------

// A decrypted text that holds a window title, a screen clear, colours, a
// mode change and C1 bytes, shown with View Output: every byte is shown as
// its glyph and none reaches the terminal, whose title, modes and colours
// stay as they were.
TEST(BadTextOnScreen, ViewOutputSendsNoEscapeSequenceToTheTerminal) {
  ProgramRun run;
  const std::string hostile =
      "\x1b]0;pwned\x07\x1b]2;pwned\x1b\\\x1b[2J\x1b[31;44mred\x1b[?1049h\x1b[?25l"
      "\x9b"
      "31m\x9d"
      "0;pwned\x9c\x1b"
      "c end";
  write_bytes(run / "hostile.enc", encrypted_with_at(hostile));
  Tmux term(run.command());
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  const std::string title = term.display("#{pane_title}");
  term.type("v");
  ASSERT_TRUE(term.wait_for("View Output ON")) << term.screen_text();
  ASSERT_NO_FATAL_FAILURE(open_with(term, "d", "hostile.enc"));
  ASSERT_NO_FATAL_FAILURE(give_one_key(term, "@"));
  EXPECT_TRUE(term.wait_for("red")) << term.screen_text();
  EXPECT_TRUE(term.wait_for(" end")) << term.screen_text();
  EXPECT_EQ(term.display("#{pane_title}"), title);
  EXPECT_EQ(term.display("#{alternate_on} #{cursor_flag}"), "1 1");
  enter(term, "restored.txt");
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  EXPECT_EQ(read_bytes(run / "restored.txt"), hostile);
  term.type("q");
  ASSERT_TRUE(term.wait_for("Hit any key to exit...")) << term.screen_text();
  term.type("x");
  EXPECT_EQ(run.status(), "0\n");
  run.expect_terminal_restored();
  EXPECT_EQ(term.display("#{pane_title}"), title);
}

// A save whose name is a terminal, the program's own or through another
// of its names, is refused as a folder's name is: the hostile text never
// reaches the pane, whose title and screen stay the program's.
struct TerminalTarget {
  std::string_view command;  // "d" or "g"
  std::string_view target;
};

void PrintTo(const TerminalTarget& c, std::ostream* out) { *out << c.command << " " << c.target; }

class SaveOntoATerminal : public ::testing::TestWithParam<TerminalTarget> {};

TEST_P(SaveOntoATerminal, IsRefusedAndSendsNothingToIt) {
  ProgramRun run;
  const std::string hostile =
      "\x1b]0;pwned\x07\x1b]2;pwned\x1b\\\x1b[?1049l\x1b"
      "c end\n";
  write_bytes(run / "hostile.enc", encrypted_with_at(hostile));
  Tmux term(run.command());
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  const std::string title = term.display("#{pane_title}");
  ASSERT_NO_FATAL_FAILURE(open_with(term, GetParam().command, "hostile.enc"));
  ASSERT_NO_FATAL_FAILURE(give_one_key(term, "@"));
  enter(term, GetParam().target);
  ASSERT_TRUE(term.wait_for("Error writing file...")) << term.screen_text();
  EXPECT_EQ(term.display("#{pane_title}"), title);
  EXPECT_EQ(term.display("#{alternate_on}"), "1");
  term.type("x");
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  term.type("q");
  ASSERT_TRUE(term.wait_for("Hit any key to exit...")) << term.screen_text();
  term.type("x");
  EXPECT_EQ(run.status(), "0\n");
  EXPECT_EQ(term.display("#{pane_title}"), title);
}

INSTANTIATE_TEST_SUITE_P(Targets, SaveOntoATerminal,
                         ::testing::Values(TerminalTarget{"d", "/dev/tty"},
                                           TerminalTarget{"g", "/dev/tty"},
                                           TerminalTarget{"d", "/dev/stdout"},
                                           TerminalTarget{"g", "/proc/self/fd/1"}),
                         [](const auto& test) {
                           std::string name = std::string(test.param.command) + "_";
                           for (char c : test.param.target) name += std::isalnum(c) ? c : '_';
                           return name;
                         });

// True when some cell of the pane shows a character: a pane the program
// has left (or never drew) is blank.
bool shows_something(const Tmux& term) {
  return term.screen_text().find_first_not_of(" \n") != std::string::npos;
}

// Sends a fixed storm of keys drawn from the given ones; after each burst
// the program must still draw a screen.
void storm(Tmux& term, const std::vector<std::string>& keys, unsigned seed) {
  std::mt19937 random(seed);
  for (int round = 0; round < 8; ++round) {
    std::string burst;
    for (int n = 0; n < 25; ++n) burst += keys[random() % keys.size()];
    term.send_bytes(burst);
    ASSERT_TRUE(eventually([&] { return shows_something(term); })) << round;
  }
}

bool screen_has(const Tmux& term, std::string_view text) {
  return term.screen_text().find(text) != std::string::npos;
}

// Leaves whatever is open by what the screen shows, with keys that mean
// nothing at the main menu, until the main menu shows.
bool back_to_the_menu(Tmux& term) {
  return eventually(
      [&] {
        if (screen_has(term, "BELZANTHOR!! Ver. 2.0 Beta") && screen_has(term, "Coice:"))
          return true;
        if (screen_has(term, "Hit  'Esc'  to exit editor screen...")) {
          term.send_bytes("\x1b");
        } else if (screen_has(term, "(Y or N)")) {
          term.type("n");
        } else if (screen_has(term, "Text Editor Menu")) {
          term.type("q");
        } else {
          term.send_bytes("\x04\r");  // ends the input stream, answers a wait
        }
        std::this_thread::sleep_for(50ms);  // lets the screen follow before the next look
        return false;
      },
      60s);
}

// Storms of keys: arrows, page keys, Ins, Del, Enter, Alt+Enter, Backspace,
// Tab, printable characters and escape sequences cut short, at the menu and
// in the dialogues it leads to, then in the editing screen. Afterwards the
// main menu comes back, and Q then a key end the program with status 0.
TEST(KeyStorm, TheProgramStaysResponsiveAndQuitsCleanly) {
  ProgramRun run;
  write_bytes(run / "text", kText);
  Tmux term(run.command());
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  const pid_t pid = run.pid();
  // PgDn stands for Q at the main menu, so it storms the editor alone.
  std::vector<std::string> keys = {"\x1b[A",  "\x1b[B",  "\x1b[C", "\x1b[D", "\x1b[5~", "\x1b[2~",
                                   "\x1b[3~", "\r",      "\x1b\r", "\x7f",   "\t",      "\x1b[",
                                   "\x1bO",   "\x1b[1;", "a",      "Z",      " ",       "7",
                                   "e",       "t",       "l",      "d",      "v",       "f"};
  storm(term, keys, 1996);
  ASSERT_TRUE(back_to_the_menu(term)) << term.screen_text();

  term.type("t");
  ASSERT_TRUE(term.wait_for("Text Editor Menu")) << term.screen_text();
  term.type("e");
  ASSERT_TRUE(term.wait_for("Hit  'Esc'  to exit editor screen...")) << term.screen_text();
  keys.push_back("\x1b[6~");
  storm(term, keys, 2026);
  ASSERT_TRUE(back_to_the_menu(term)) << term.screen_text();

  ASSERT_FALSE(process_gone(pid));
  term.type("q");
  ASSERT_TRUE(term.wait_for("Hit any key to exit...")) << term.screen_text();
  term.type("x");
  EXPECT_EQ(run.status(), "0\n") << term.screen_text();
  run.expect_terminal_restored();
  for (const std::string& name : run.names()) EXPECT_FALSE(name.starts_with(".")) << name;
}

}  // namespace
}  // namespace belz::testing
