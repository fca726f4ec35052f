// The command line in a real terminal: the keys asked on it while the files
// come and go through redirections, and decrypted text shown on it safely.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

void enter(Tmux& term, std::string_view line) {
  term.type(line);
  term.keys({"Enter"});
}

// Encryption asks the keys a second time: answers that dialogue with the
// keys given.
void confirm_keys(Tmux& term, const std::vector<std::string>& keys) {
  ASSERT_TRUE(term.wait_for("The keys again, to be sure:")) << term.screen_text();
  const std::size_t asked = term.screen_text().rfind("The keys again");
  ASSERT_TRUE(eventually([&] {
    return term.screen_text().find("(1-15):", asked) != std::string::npos;
  })) << term.screen_text();
  enter(term, std::to_string(keys.size()));
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::string prompt =
        keys.size() == 1 ? "Enter code key :" : "Enter code key " + std::to_string(k + 1) + ":";
    ASSERT_TRUE(eventually([&] {
      return term.screen_text().find(prompt, asked) != std::string::npos;
    })) << term.screen_text();
    enter(term, keys[k]);
  }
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
  confirm_keys(term, {"Ab", "B"});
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

// Keys are read as the full screen reads them: Ctrl-J is no Enter and adds
// nothing, Up adds the H of its DOS second code.
TEST(CommandLineTerminal, KeysTypedAreTakenAsTheFullScreenTakesThem) {
  TempDir dir;
  write_bytes(dir / "hi.txt", "Hi\n");
  Tmux term(command_in(dir, "encrypt -o hi.enc < hi.txt"));
  ASSERT_TRUE(term.wait_for("Enter the number of keys (1-15):")) << term.screen_text();
  enter(term, "2");
  ASSERT_TRUE(term.wait_for("Enter code key 1:")) << term.screen_text();
  term.type("a");
  term.keys({"C-j"});
  term.type("b");
  ASSERT_TRUE(term.wait_for("Enter code key 1: **")) << term.screen_text();
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("Enter code key 2:")) << term.screen_text();
  term.keys({"Up"});
  term.type("c");
  ASSERT_TRUE(term.wait_for("Enter code key 2: **")) << term.screen_text();
  term.keys({"Enter"});
  confirm_keys(term, {"a", "Hc"});
  ASSERT_TRUE(term.wait_for("status=0")) << term.screen_text();
  // H, i and the line feed under a XOR H (0x29).
  EXPECT_EQ(read_bytes(dir / "hi.enc"), "a0@0#0");
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "after"); }));
  EXPECT_EQ(read_bytes(dir / "after"), read_bytes(dir / "before"));
}

// Text shown on the terminal without a last line feed: the summary that
// follows on the same terminal starts a line of its own.
TEST(CommandLineTerminal, SummaryAfterShownTextStartsItsOwnLine) {
  TempDir dir;
  write_bytes(dir / "hi.txt", "Hi");
  const std::string program = shell_quote(program_path());
  Tmux term(
      command_in(dir, "encrypt -q -k Z -o hi.enc hi.txt && " + program + " decrypt -k Z hi.enc"));
  ASSERT_TRUE(term.wait_for("status=0")) << term.screen_text();
  const std::vector<std::string> lines = term.screen();
  const auto summary = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("2 characters restored") != std::string::npos;
  });
  ASSERT_NE(summary, lines.end()) << term.screen_text();
  EXPECT_TRUE(summary->starts_with("hi.enc: 2 characters restored, 2 bytes written."))
      << term.screen_text();
  ASSERT_NE(summary, lines.begin());
  EXPECT_TRUE((summary - 1)->starts_with("Hi")) << term.screen_text();
}

// The bash completion in a real interactive bash: a name with blanks (and
// a star, which must not glob) comes back whole and quoted, after an option
// that takes a file and as a FILE alike.
TEST(BashCompletion, CompletesNamesWithBlanksWhole) {
  TempDir dir;
  write_bytes(dir / "my secret *notes.txt", "Hi\n");
  write_bytes(dir / "other.txt", "Hi\n");
  std::filesystem::create_directory(dir / "out folder");
  Tmux term("env HISTFILE=/dev/null PS1='$ ' INPUTRC=/dev/null bash --norc --noprofile -i");
  ASSERT_TRUE(term.wait_for("$")) << term.screen_text();
  enter(term, "cd " + shell_quote(dir.path().string()) + " && . " + shell_quote(BELZ_COMPLETION) +
                  " && echo completion=$((6 * 7))");
  ASSERT_TRUE(term.wait_for("completion=42")) << term.screen_text();
  struct Completion {
    std::string typed;
    std::string line;  // the command line once Tab has completed it
  };
  // The line being edited is the only one that shows it.
  auto shown = [&](const std::string& line) {
    for (const std::string& row : term.screen()) {
      if (row.starts_with(line)) return true;
    }
    return false;
  };
  for (const Completion& c :
       {Completion{"belzanthor check my", "$ belzanthor check my\\ secret\\ \\*notes.txt"},
        Completion{"belzanthor encrypt -o my",
                   "$ belzanthor encrypt -o my\\ secret\\ \\*notes.txt"},
        Completion{"belzanthor decrypt -O ou", "$ belzanthor decrypt -O out\\ folder/"},
        Completion{"belzanthor enc", "$ belzanthor encrypt"},
        // -r is a recipient for upgrade only: for check and recover it is
        // --recursive, and a folder or file follows.
        Completion{"belzanthor check -r ou", "$ belzanthor check -r out\\ folder/"},
        Completion{"belzanthor recover -r oth", "$ belzanthor recover -r other.txt"},
        Completion{"belzanthor upgrade -r oth", "$ belzanthor upgrade -r oth|"}}) {
    term.type(c.typed);
    term.keys({"Tab"});
    // A mark typed after Tab shows that Tab was taken, and completed nothing.
    if (c.line.ends_with("|")) term.type("|");
    ASSERT_TRUE(eventually([&] { return shown(c.line); })) << c.typed << "\n" << term.screen_text();
    term.keys({"C-u"});
    ASSERT_TRUE(eventually([&] { return !shown("$ " + c.typed); })) << term.screen_text();
  }
}

// Ctrl-C while the run reads the terminal as its input: it ends by the
// signal and says nothing more, no "cannot read: abandoned".
TEST(CommandLineTerminal, CtrlCWhileReadingStandardInputSaysNothing) {
  TempDir dir;
  Tmux term("trap true INT; " + command_in(dir, "encrypt -k Z -o typed.enc"));
  term.type("Hi");
  ASSERT_TRUE(term.wait_for("Hi")) << term.screen_text();
  term.keys({"C-c"});
  ASSERT_TRUE(term.wait_for("status=130")) << term.screen_text();
  EXPECT_EQ(term.screen_text().find("belzanthor:"), std::string::npos) << term.screen_text();
  EXPECT_FALSE(std::filesystem::exists(dir / "typed.enc"));
}

// Keys typed differently the second time lock nothing away: refused.
TEST(CommandLineTerminal, EncryptionRefusesKeysThatDifferTheSecondTime) {
  TempDir dir;
  write_bytes(dir / "hi.txt", "Hi\n");
  Tmux term(command_in(dir, "encrypt -o hi.enc hi.txt"));
  ASSERT_TRUE(term.wait_for("Enter the number of keys (1-15):")) << term.screen_text();
  enter(term, "1");
  ASSERT_TRUE(term.wait_for("Enter code key :")) << term.screen_text();
  enter(term, "A");
  confirm_keys(term, {"B"});
  ASSERT_TRUE(term.wait_for("status=1")) << term.screen_text();
  EXPECT_NE(term.screen_text().find("belzanthor: the keys given the second time differ"),
            std::string::npos)
      << term.screen_text();
  EXPECT_FALSE(std::filesystem::exists(dir / "hi.enc"));
}

// The whole dialogue typed at once, as soon as the first question shows:
// the keys typed ahead of their questions are never echoed by the terminal,
// and the number's line is edited as a typed line is (Backspace).
TEST(CommandLineTerminal, KeysTypedAheadOfTheirQuestionsAreNeverShown) {
  TempDir dir;
  write_bytes(dir / "hi.txt", "Hi\n");
  Tmux term(command_in(dir, "encrypt -o hi.enc hi.txt"));
  ASSERT_TRUE(term.wait_for("Enter the number of keys (1-15):")) << term.screen_text();
  term.keys({"2", "BSpace", "1", "Enter", "@", "Enter", "1", "Enter", "@", "Enter"});
  ASSERT_TRUE(term.wait_for("status=0")) << term.screen_text();
  EXPECT_EQ(term.screen_text().find('@'), std::string::npos) << term.screen_text();
  EXPECT_EQ(read_bytes(dir / "hi.enc"), "ld)0J0");  // "Hi\n" under the key "@"
}

// recover's ranking heads its columns on a terminal; through a pipe a
// script reads the lines alone.
TEST(CommandLineTerminal, RecoverHeadsItsRankingOnATerminalOnly) {
  TempDir dir;
  const std::string text = BELZ_SOURCE "/tests/cli/texts/harbour.txt";
  const std::string heading = "#  key   keys              lead  text";
  const std::string program = shell_quote(program_path());
  Tmux term(command_in(dir, "encrypt -q -k Q -o old.enc " + shell_quote(text) + " && " + program +
                                " recover -n 2 old.enc && " + program +
                                " recover -n 1 old.enc | cat"));
  ASSERT_TRUE(term.wait_for("status=0")) << term.screen_text();
  // Each line of the ranking is wider than the terminal's 80 columns and
  // takes two rows: the rows that start one are the ones to count.
  std::vector<std::string> starts;
  for (const std::string& row : term.screen()) {
    if (row.starts_with("#  ") || row.starts_with("1  0x") || row.starts_with("2  0x")) {
      starts.push_back(row.substr(0, 16));
    }
  }
  const std::vector<std::string> expected = {heading.substr(0, 16), "1  0x51  key \"Q\"",
                                             "2  0x56  key \"V\"", "1  0x51  key \"Q\""};
  EXPECT_EQ(starts, expected) << term.screen_text();
}

// Ctrl-D at a prompt ends the input there: the run fails, exit 1, as a
// failed file does, not 2, the usage's.
TEST(CommandLineTerminal, CtrlDAtThePromptEndsWithOne) {
  for (const std::string words : {"encrypt -o hi.enc hi.txt", "decrypt -o hi.txt hi.enc"}) {
    TempDir dir;
    write_bytes(dir / "hi.txt", "Hi\n");
    write_bytes(dir / "hi.enc", "vd30P0");
    Tmux term(command_in(dir, words));
    ASSERT_TRUE(term.wait_for("Enter the number of keys (1-15):")) << term.screen_text();
    term.keys({"C-d"});
    ASSERT_TRUE(term.wait_for("status=1")) << words << term.screen_text();
    EXPECT_NE(term.screen_text().find("belzanthor: no key given"), std::string::npos)
        << term.screen_text();
  }
}

// Two runs of one pipeline that both ask the keys take turns on the
// terminal (each holds its lock for its whole dialogue), so no question is
// written over another and each answer goes to the run that asked.
TEST(CommandLineTerminal, TwoPromptsOfOnePipelineAskInTurn) {
  TempDir dir;
  write_bytes(dir / "hi.txt", "Hi\n");
  const std::string program = shell_quote(program_path());
  Tmux term(command_in(dir, "encrypt -q < hi.txt | " + program + " decrypt -q --lf -o back.txt"));
  // Encryption asks twice, decryption once, in whichever order the two
  // took the lock; each dialogue starts on a line of its own.
  for (int dialogue = 1; dialogue <= 3; ++dialogue) {
    ASSERT_TRUE(eventually([&] {
      const std::string screen = term.screen_text();
      int asked = 0;
      for (std::size_t at = screen.find("(1-15):"); at != std::string::npos;
           at = screen.find("(1-15):", at + 1)) {
        ++asked;
      }
      return asked == dialogue;
    })) << dialogue
        << term.screen_text();
    enter(term, "1");
    ASSERT_TRUE(eventually([&] {
      const std::string screen = term.screen_text();
      int asked = 0;
      for (std::size_t at = screen.find("Enter code key :"); at != std::string::npos;
           at = screen.find("Enter code key :", at + 1)) {
        ++asked;
      }
      return asked == dialogue;
    })) << dialogue
        << term.screen_text();
    enter(term, "Z");
  }
  ASSERT_TRUE(term.wait_for("status=0")) << term.screen_text();
  EXPECT_EQ(read_bytes(dir / "back.txt"), "Hi\n");
  for (const std::string& line : term.screen()) {
    EXPECT_LE(std::count(line.begin(), line.end(), ':'), 1) << line;
  }
}

// Whether a run waits for the lock of the terminal whose device node is at
// path: /proc/locks shows a waiter as "->" before the lock's fields, whose
// device ends in the node's inode.
bool a_run_waits_for_the_lock_of(const std::string& path) {
  struct stat node {};
  if (::stat(path.c_str(), &node) != 0) return false;
  const std::string inode = ":" + std::to_string(node.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
      return true;
  }
  return false;
}

// The summary of a run that ends while another run of the pipeline asks
// its keys waits for that dialogue to end, and then stands on its own line.
TEST(CommandLineTerminal, ASummaryWaitsForAnotherRunsDialogue) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::string program = shell_quote(program_path());
  Tmux term(command_in(dir, "encrypt -k Z < fifo | " + program + " decrypt --lf -o back.txt"));
  ASSERT_TRUE(term.wait_for("(1-15):")) << term.screen_text();
  write_bytes(dir / "fifo", "Hi\n");
  const std::string tty = term.display("#{pane_tty}");
  ASSERT_TRUE(eventually([&] { return a_run_waits_for_the_lock_of(tty); })) << term.screen_text();
  enter(term, "1");
  ASSERT_TRUE(term.wait_for("Enter code key :")) << term.screen_text();
  enter(term, "Z");
  ASSERT_TRUE(term.wait_for("status=0")) << term.screen_text();
  EXPECT_EQ(read_bytes(dir / "back.txt"), "Hi\n");
  int summaries = 0;
  for (const std::string& line : term.screen()) {
    if (line.find("characters") == std::string::npos) continue;
    ++summaries;
    EXPECT_TRUE(line.starts_with("standard input: 3 characters ")) << term.screen_text();
  }
  EXPECT_EQ(summaries, 2) << term.screen_text();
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
  confirm_keys(term, {"A"});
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

namespace belz::testing {
namespace {

// Names that would steer a terminal or break a report line if printed raw:
// a title set, a bell, a screen cleared, a carriage return, a line feed,
// bytes that are not UTF-8, and a name that looks like an option.
const std::vector<std::string> kHostileNames = {
    "\x1b]0;PWNED\x07", "bell\x07", "\x1b[2J", "cr\rx", "lf\nx", "bad\xff.enc", "-dash"};

// What the program wrote to a terminal of its own, standard output and
// error alike, and how it ended.
struct PtyRun {
  std::string bytes;
  int status = -1;
};

PtyRun run_on_pty(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> words = {program_path()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) == 0) ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  PtyRun run;
  if (pid < 0) return run;
  int wait_status = 0;
  bool ended = false;
  read_pty_until(master, run.bytes, [&] {
    ended = ended || ::waitpid(pid, &wait_status, WNOHANG) == pid;
    return ended;
  });
  // What is still in the terminal once the program has gone.
  read_pty_until(master, run.bytes, [&] {
    pollfd in{master, POLLIN, 0};
    return ::poll(&in, 1, 0) <= 0 || (in.revents & POLLIN) == 0;
  });
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &wait_status, 0);
  } else {
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  }
  ::close(master);
  return run;
}

// The first byte that would act on a terminal rather than show: a C0 or
// C1 control, DEL, or a carriage return not before a line feed (the
// terminal's own line ends are CR LF). npos when there is none.
std::size_t first_control(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const bool c1 =
        b == 0xc2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) < 0xa0;
    const bool line_end = b == '\n' || (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n');
    if (((b < 0x20 || b == 0x7f) && !line_end) || c1) return i;
  }
  return std::string_view::npos;
}

struct HostileCase {
  const char* name;
  std::string contents;           // of each hostile file; "" makes none
  std::vector<std::string> args;  // the hostile names go after these
  bool one_run_per_name;          // recover takes one file
  int status;
  std::string each_line;     // what each report line holds
  bool in_a_folder = false;  // the files in "in", named by it alone
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileNames : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileNames, ReachTheTerminalAsOneSafeLineEach) {
  const HostileCase& c = GetParam();
  TempDir dir;
  std::filesystem::create_directory(dir / "plain");
  std::filesystem::create_directory(dir / "in");
  const std::filesystem::path files = c.in_a_folder ? dir.path() / "in" : dir.path();
  for (const std::string& name : kHostileNames) {
    if (!c.contents.empty()) write_bytes(files / name, c.contents);
  }
  std::vector<std::vector<std::string>> runs;
  for (const std::string& name : kHostileNames) {
    if (runs.empty() || c.one_run_per_name) runs.push_back(c.args);
    if (!c.in_a_folder) runs.back().push_back(name);
  }
  if (c.in_a_folder) runs.back().push_back("in");
  std::string shown;
  for (const std::vector<std::string>& args : runs) {
    const PtyRun run = run_on_pty(dir, args);
    EXPECT_EQ(run.status, c.status) << run.bytes;
    shown += run.bytes;
  }
  EXPECT_EQ(first_control(shown), std::string::npos) << shown;
  std::size_t lines = 0;
  for (std::size_t at = 0, end = 0; (end = shown.find("\r\n", at)) != std::string::npos;
       at = end + 2, ++lines) {
    EXPECT_NE(shown.substr(at, end - at).find(c.each_line), std::string::npos) << shown;
  }
  EXPECT_EQ(lines, kHostileNames.size()) << shown;
  EXPECT_TRUE(shown.ends_with("\r\n")) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, HostileNames,
    ::testing::Values(
        HostileCase{"CheckOfEncryptedFiles", "vd30P0", {"check", "--"}, false, 0, ": encrypted, 3"},
        HostileCase{
            "CheckOfPlainFiles", "plain", {"check", "--"}, false, 1, ": not an encrypted file"},
        HostileCase{"CheckOfMissingFiles", "", {"check", "--"}, false, 1, ": cannot open: No such"},
        HostileCase{
            "RecoverOfPlainFiles", "plain", {"recover", "--"}, true, 1, ": not an encrypted file"},
        HostileCase{"CheckOfAFolder", "vd30P0", {"check", "-r"}, false, 0, ": encrypted, 3", true},
        HostileCase{"RecoverOfAFolder", "vd30P0", {"recover", "-r"}, false, 0, ": 0x13 keys", true},
        HostileCase{"DecryptSummaries",
                    "vd30P0",
                    {"decrypt", "-f", "-k", "Z", "-o", "plain/text", "--"},
                    true,
                    0,
                    ": 3 characters restored"},
        HostileCase{"DecryptIntoAMissingFolder",
                    "vd30P0",
                    {"decrypt", "-k", "Z", "-o", "nowhere/text", "--"},
                    true,
                    1,
                    ": cannot create a file beside: No such file"},
        HostileCase{"DecryptOfNamesWithoutTheSuffix",
                    "vd30P0",
                    {"decrypt", "-k", "Z", "-S", ".x", "-O", "plain", "--"},
                    false,
                    1,
                    ": skipped: does not end in .x"},
        HostileCase{"EncryptSummaries",
                    "Hi\n",
                    {"encrypt", "-k", "Z", "-S", ".x", "-O", "plain", "--"},
                    false,
                    0,
                    ": 3 characters encrypted"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace belz::testing
