// A save killed part way, by F from the menu and by `encrypt -o`, SIGKILL
// at several moments of the save: copied over a file of two links, another
// user's file, and a file in a read-only folder; renamed over a plain file;
// and a new file. Each time the target is whole old, whole new (or not
// there yet, when it is new), or torn with a complete copy of its old
// contents under a name, which the next start reports once; once the user
// has taken that copy, nothing of the save is left in the state folder or
// beside the target.
//
// Then every way of replacing a file (the command line's encrypt, decrypt,
// recover and upgrade, the menu's E, D, F and G, the editor's save), killed
// at each system call that names or syncs a file, with /proc and without:
// the next start leaves the user's folder as it was, plus the target whole.
// The menu runs on scripted keys in a program of the tests' own for that,
// and each of its saves once through the real program on its terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/age_identity.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;  // nobody

// A program run under strace: the leak checker of a sanitizer build stops
// the world with ptrace at exit, which a traced process cannot, and would
// fail every run that the kill spared.
constexpr const char* kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

// A few MB each way, so that each step of the save lasts a moment.
const std::string kText = [] {
  std::string text;
  for (int line = 0; text.size() < 3'000'000; ++line) {
    text += "Line " + std::to_string(line) + " of the new text.\n";
  }
  return text;
}();
const std::string kOld(5'000'000, 'o');

// Where the target is, and who saves it.
struct Target {
  const char* name;
  bool as_other;          // the program runs as kOther
  mode_t folder_mode;     // of the target's folder
  bool linked;            // "u" is a second link of "t"
  uid_t owner;            // of "t"
  mode_t mode;            // of "t"
  bool exists = true;     // "t" is there before the save
  bool copy_over = true;  // the save copies over "t" rather than renaming
};

const Target kTargets[] = {
    {"TwoLinks", false, 0755, true, 0, 0644},
    {"OtherOwner", true, 0777, false, 0, 0666},
    {"ReadOnlyFolder", true, 0555, false, kOther, 0644},
    {"PlainFile", false, 0755, false, 0, 0644, true, false},
    {"NewFile", false, 0755, false, 0, 0644, false, false},
};

// When the kill comes: as soon as the test sees the record of the backup
// being written, the record of a complete backup, or the target's first
// bytes changed (a copy-over), or the program has written a few MB (a save
// into a new file, past the size from which its writes are made on a
// thread of their own). A save that ends before is not killed.
enum class Moment { backup_pending, backup_ready, target_changing, writing };

struct Case {
  Target target;
  bool menu;  // F from the menu, else encrypt -o
  Moment moment;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.target.name; }

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const Target& target : kTargets) {
    for (bool menu : {false, true}) {
      if (!target.copy_over) {
        all.push_back({target, menu, Moment::writing});
        continue;
      }
      for (Moment m : {Moment::backup_pending, Moment::backup_ready, Moment::target_changing}) {
        all.push_back({target, menu, m});
      }
    }
  }
  return all;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  static const char* const kMoments[] = {"BackupPending", "BackupReady", "TargetChanging",
                                         "Writing"};
  const Case& c = info.param;
  return std::string(c.target.name) + (c.menu ? "MenuF" : "EncryptO") +
         kMoments[static_cast<int>(c.moment)];
}

bool has_name_ending(const fs::path& folder, std::string_view ending) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().filename().string().ends_with(ending)) return true;
  }
  return false;
}

// What the process has written so far, from its I/O counters.
std::uint64_t bytes_written_by(pid_t pid) {
  std::FILE* io = std::fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r");
  if (io == nullptr) return 0;
  char line[128];
  std::uint64_t written = 0;
  while (std::fgets(line, sizeof line, io) != nullptr) {
    if (std::sscanf(line, "wchar: %" SCNu64, &written) == 1) break;
  }
  std::fclose(io);
  return written;
}

// Nothing of a save in XDG_STATE_HOME but perhaps an empty state folder,
// which a start that finds nothing to settle leaves (a run killed after it
// made the folder, or after its last record went), for a save that may
// have just made it.
bool holds_an_empty_folder_at_most(const fs::path& parent, const std::string& name) {
  const std::vector<std::string> names = names_in(parent);
  return names.empty() || (names == std::vector<std::string>{name} &&
                           fs::is_directory(parent / name) && names_in(parent / name).empty());
}

bool holds_an_empty_state_folder_at_most(const fs::path& state) {
  return holds_an_empty_folder_at_most(state, "belzanthor");
}

// What the sh command line writes on its standard output.
std::string output_of(const std::string& line) {
  std::string report;
  std::FILE* out = ::popen(line.c_str(), "r");
  if (out == nullptr) return report;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, out)) report.append(buffer, got);
  ::pclose(out);
  return report;
}

// Takes E or F from the main menu through to its save: the input's name,
// one key "k", and the output's name.
void encrypt_from_the_menu(Tmux& term, const std::string& command, const std::string& in,
                           const std::string& out) {
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  term.type(command);
  ASSERT_TRUE(term.wait_for("File Name:")) << term.screen_text();
  term.type(in);
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("Enter the number of keys")) << term.screen_text();
  term.type("1");
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("Enter code key :")) << term.screen_text();
  term.type("k");
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("Save as File Name:")) << term.screen_text();
  term.type(out);
  term.keys({"Enter"});
}

class KilledCopyOver : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make files of other users";
    const Case& c = GetParam();
    fs::permissions(root_.path(), fs::perms(0755));
    fs::create_directory(work_);
    fs::create_directory(state_);
    ASSERT_EQ(::chown(state_.c_str(), runner(), runner()), 0);
    write_bytes(root_ / "in.txt", kText);
    if (c.target.exists) {
      write_bytes(work_ / "t", kOld);
      ASSERT_EQ(::chown((work_ / "t").c_str(), c.target.owner, c.target.owner), 0);
      ASSERT_EQ(::chmod((work_ / "t").c_str(), c.target.mode), 0);
    }
    if (c.target.linked) fs::create_hard_link(work_ / "t", work_ / "u");
    ASSERT_EQ(::chmod(work_.c_str(), c.target.folder_mode), 0);
  }

  void TearDown() override { ::chmod(work_.c_str(), 0755); }

  uid_t runner() const { return GetParam().target.as_other ? kOther : 0; }

  // What runs a command as the case's user: its state folder is that
  // user's, which no other user's run reads.
  std::string as_runner() const {
    if (!GetParam().target.as_other) return {};
    return "setpriv --reuid=" + std::to_string(kOther) + " --regid=" + std::to_string(kOther) +
           " --clear-groups ";
  }

  // A sh command that runs the program with these words in the target's
  // folder, as the case's user, with the test's state folder.
  std::string command(const std::string& words) const {
    const std::string as = as_runner();
    return "cd " + shell_quote(work_.string()) +
           " && echo $$ > ../pid.tmp && mv ../pid.tmp ../pid" +
           " && XDG_STATE_HOME=" + shell_quote(state_.string()) + " exec " + as +
           shell_quote(program_path()) + " " + words;
  }

  // Kills the program at the case's moment, if it comes before the end.
  void kill_at_the_moment(Tmux& term) {
    const fs::path records = state_ / "belzanthor";
    const pid_t pid = std::atoi(wait_for_file(root_ / "pid").c_str());
    ASSERT_GT(pid, 0);
    const std::function<bool()> seen[] = {
        [&] { return has_name_ending(records, ".pending"); },
        [&] { return has_name_ending(records, ".ready"); },
        [&] { return first_bytes_changed(); },
        [&] { return bytes_written_by(pid) >= 3'000'000; },
    };
    const std::function<bool()>& moment = seen[static_cast<int>(GetParam().moment)];
    // Watched without a pause between looks: a moment may be short.
    bool killed = false;
    ASSERT_TRUE(eventually([&] {
      for (int look = 0; look < 1000; ++look) {
        if (moment()) {
          killed = ::kill(pid, SIGKILL) == 0;
          return true;
        }
        if (process_gone(pid) || (first_bytes_changed() && !fs::exists(records))) return true;
        ::sched_yield();
      }
      return false;
    })) << term.screen_text();
    // The kill may come just after the end (a process that has ended but is
    // not yet reaped takes it without a word): then it ended well.
    if (killed) {
      const std::optional<int> status = term.wait_exit();
      EXPECT_TRUE(status == 128 + SIGKILL || status == 0) << term.screen_text();
    }
  }

  bool first_bytes_changed() const {
    std::FILE* file = std::fopen((work_ / "t").c_str(), "rb");
    if (file == nullptr) return false;
    char first[4096];
    const std::size_t got = std::fread(first, 1, sizeof first, file);
    std::fclose(file);
    return got > 0 && std::string_view(first, got) != std::string_view(kOld).substr(0, got);
  }

  // The next start's report on standard error, and its exit status.
  std::string next_start_report() const {
    const std::string line =
        "cd " + shell_quote(work_.string()) + " && XDG_STATE_HOME=" + shell_quote(state_.string()) +
        " " + as_runner() + shell_quote(program_path()) + " --version 2>&1 >/dev/null";
    return output_of(line);
  }

  // The report without its notes of removed files of new bytes: a killed
  // save's file of new bytes has a name, which the next start removes and
  // tells of, where there are no unnamed files (the POSIX paths), and
  // everywhere once it is named for its rename, when a late kill finds it.
  std::string without_removed_copies(const std::string& report) const {
    const std::string removed = "belzanthor: removed /";
    const std::string left =
        ", a copy that an interrupted save of " + (work_ / "t").string() + " left\n";
    std::string kept;
    for (std::size_t at = 0; at < report.size();) {
      const std::size_t end = std::min(report.find('\n', at), report.size() - 1) + 1;
      const std::string line = report.substr(at, end - at);
      if (!line.starts_with(removed) || !line.ends_with(left)) kept += line;
      at = end;
    }
    return kept;
  }

  // The copy the report names, or "" for no report.
  std::string reported_copy(const std::string& report) const {
    const std::string start = "belzanthor: an interrupted save of " + (work_ / "t").string() +
                              " left it torn; its old contents are in ";
    if (!report.starts_with(start) || !report.ends_with("\n")) return {};
    return report.substr(start.size(), report.size() - start.size() - 1);
  }

  void expect_whole_or_reported() {
    const bool there = fs::exists(work_ / "t");
    const std::string now = there ? read_bytes(work_ / "t") : "";
    const std::string new_bytes = read_bytes(root_ / "expected");
    const std::string old_bytes = GetParam().target.exists ? kOld : "";
    const bool whole =
        (there || !GetParam().target.exists) && (now == old_bytes || now == new_bytes);
    const std::string report = without_removed_copies(next_start_report());
    const std::string copy = reported_copy(report);
    EXPECT_TRUE(report.empty() || !copy.empty()) << report;
    if (!whole) {
      EXPECT_FALSE(copy.empty()) << "a torn target must be reported; " << now.size() << " bytes";
    }
    if (!copy.empty()) {
      EXPECT_TRUE(read_bytes(copy) == kOld) << copy;
      // The user takes the copy.
      fs::rename(copy, root_ / "rescued");
    }
    if (GetParam().target.linked) {
      EXPECT_EQ(fs::hard_link_count(work_ / "t"), 2u);
    }
    // Told once: the start after says nothing, and leaves nothing.
    EXPECT_EQ(next_start_report(), "");
    EXPECT_TRUE(holds_an_empty_state_folder_at_most(state_))
        << ::testing::PrintToString(names_in(state_ / "belzanthor")) << report;
    std::vector<std::string> names;
    if (there || GetParam().target.exists) names.push_back("t");
    if (GetParam().target.linked) names.push_back("u");
    EXPECT_EQ(names_in(work_), names);
  }

  // The bytes the save writes, made beforehand by the same program.
  void make_expected() {
    const std::string line = shell_quote(program_path()) + " encrypt -k k -o " +
                             shell_quote(root_ / "expected") + " " + shell_quote(root_ / "in.txt");
    ASSERT_EQ(std::system(line.c_str()), 0);
  }

  void run_case() {
    ASSERT_NO_FATAL_FAILURE(make_expected());
    const std::string in = root_ / "in.txt";
    if (GetParam().menu) {
      Tmux term(command(""));
      ASSERT_NO_FATAL_FAILURE(encrypt_from_the_menu(term, "f", in, "t"));
      ASSERT_NO_FATAL_FAILURE(kill_at_the_moment(term));
    } else {
      Tmux term(command("encrypt -k k -o t " + shell_quote(in)));
      ASSERT_NO_FATAL_FAILURE(kill_at_the_moment(term));
    }
    expect_whole_or_reported();
  }

  TempDir root_;
  fs::path work_ = root_.path() / "work";
  fs::path state_ = root_.path() / "state";
};

TEST_P(KilledCopyOver, LeavesTheTargetWholeOrAReportedCopy) { run_case(); }

// A save from the screen onto a file another save holds: the screen says
// so and waits, and Esc leaves the wait with nothing written (F is then
// cancelled; E's save fails as a save that cannot be made).
struct HeldCase {
  const char* name;
  const char* command;
  const char* after_esc;
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }

class SaveOntoAHeldFile : public ::testing::TestWithParam<HeldCase> {};

TEST_P(SaveOntoAHeldFile, WaitsWithAMessageAndEscLeavesIt) {
  TempDir dir;
  write_bytes(dir / "in.txt", "a short text\n");
  write_bytes(dir / "t", kOld.substr(0, 100));
  const int held = ::open((dir / "t").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  Tmux term("cd " + shell_quote(dir.path().string()) + " && exec " + shell_quote(program_path()));
  ASSERT_NO_FATAL_FAILURE(encrypt_from_the_menu(term, GetParam().command, "in.txt", "t"));
  ASSERT_TRUE(term.wait_for("Waiting for another save of this file to end... (Esc cancels)"))
      << term.screen_text();
  term.keys({"Escape"});
  EXPECT_TRUE(term.wait_for(GetParam().after_esc)) << term.screen_text();
  ::close(held);
  EXPECT_EQ(read_bytes(dir / "t"), kOld.substr(0, 100));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.txt", "t"}));
}

// A torn save's report is kept until a terminal has shown it: a first
// start at 80x24, left with Esc at "Please enlarge...", and one whose
// standard error is closed, leave it; the next full-screen start shows it
// on a screen of its own, and once a key has been read after it, it is
// told no more.
TEST(InterruptedSaveReport, IsKeptUntilAScreenHasShownIt) {
  StateFolder state;
  TempDir dir;
  write_bytes(dir / ".t.Ab12cd", "old");
  write_bytes(dir / "t", "torn");
  const std::string record = state.leave_record("ready", dir / "t", dir / ".t.Ab12cd");
  const std::string start = "cd " + shell_quote(dir.path().string()) +
                            " && XDG_STATE_HOME=" + shell_quote(state.path().string()) + " " +
                            shell_quote(program_path());
  {
    Tmux small(start, 80, 24);
    ASSERT_TRUE(small.wait_for("Please enlarge the terminal to 80x25 (it is 80x24)."))
        << small.screen_text();
    small.keys({"Escape"});
    ASSERT_TRUE(small.wait_exit().has_value()) << small.screen_text();
  }
  EXPECT_TRUE(fs::exists(record));
  ASSERT_EQ(std::system((start + " --version >/dev/null 2>&-").c_str()), 0);
  EXPECT_TRUE(fs::exists(record));

  Tmux term(start);
  ASSERT_TRUE(term.wait_for("belzanthor: an interrupted save of")) << term.screen_text();
  EXPECT_TRUE(term.wait_for("left it torn;")) << term.screen_text();
  ASSERT_TRUE(term.wait_for("Hit any key to continue...")) << term.screen_text();
  term.type(" ");
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  EXPECT_FALSE(fs::exists(record));
  EXPECT_EQ(term.quit_from_menu(), 0);
  EXPECT_EQ(read_bytes(dir / ".t.Ab12cd"), "old");

  // The command line with standard error on a terminal tells it there.
  const std::string again = state.leave_record("ready", dir / "t", dir / ".t.Ab12cd");
  Tmux line(start + " --version");
  EXPECT_EQ(line.wait_exit(), 0);
  EXPECT_NE(line.screen_text().find("contents are in"), std::string::npos) << line.screen_text();
  EXPECT_FALSE(fs::exists(again));
}

// A pid that no process of this host has, and none of the next few: the
// save in a namespace of its own is given it, so that a check by process
// id alone would take that save for one that has ended.
pid_t an_id_free_here() {
  for (pid_t id = 54321;; id += 97) {
    bool free = true;
    for (pid_t near = id - 2; free && near <= id + 2; ++near) {
      free = !fs::exists("/proc/" + std::to_string(near));
    }
    if (free) return id;
  }
}

// Runs the command in a process group of its own; gives the group's id.
pid_t start_group(const std::string& command) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(child, child);
  return child;
}

// What a start prints on standard error (not a terminal), with the state
// folder given.
std::string start_report(const fs::path& state) {
  const std::string line = "XDG_STATE_HOME=" + shell_quote(state.string()) + " " +
                           shell_quote(program_path()) + " --version 2>&1 >/dev/null";
  return output_of(line);
}

// A copy-over running in another pid namespace (a container sharing the
// home folder), its process id free on this host, is stopped where it would
// cut the target to its new length (the second ftruncate, which is skipped:
// the first cuts the backup), the target holding the new bytes and a tail
// of the old: a
// start outside leaves its record and backup alone and says nothing. Once
// the save is killed, the next start reports the torn target, with the
// backup that holds its old bytes.
TEST(SaveInAnotherPidNamespace, IsLeftAloneByAStartOutsideUntilItEnds) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, for a pid namespace";
  if (std::system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "needs strace";
  TempDir root;
  const fs::path work = root.path() / "work";
  const fs::path state = root.path() / "state";
  const fs::path records = state / "belzanthor";
  const std::string old_bytes(2 * kText.size() + 1'000'000, 'o');
  fs::create_directory(work);
  write_bytes(root.path() / "in.txt", kText);
  write_bytes(work / "t", old_bytes);
  fs::create_hard_link(work / "t", work / "u");
  const pid_t id = an_id_free_here();
  const std::string save = "XDG_STATE_HOME=" + shell_quote(state.string()) + " " + kNoLeakCheck +
                           " " + shell_quote(program_path()) + " encrypt -f -k k -o t " +
                           shell_quote((root.path() / "in.txt").string());
  const std::string inside = "echo " + std::to_string(id - 1) +
                             " > /proc/sys/kernel/ns_last_pid && cd " + shell_quote(work.string()) +
                             " && " + save + "; :";
  const pid_t group = start_group(
      "exec strace -f -qq -o /dev/null -e trace='ftruncate,?ftruncate64' "
      "-e inject='ftruncate,?ftruncate64:retval=0:signal=STOP:when=2' "
      "unshare --pid --fork --mount-proc sh -c " +
      shell_quote(inside));
  const auto stopped_part_way = [&] {
    std::FILE* file = std::fopen((work / "t").c_str(), "rb");
    if (file == nullptr) return false;
    char first = 'o';
    const bool touched = std::fread(&first, 1, 1, file) == 1 && first != 'o';
    std::fclose(file);
    return touched && has_name_ending(records, ".ready") &&
           fs::file_size(work / "t") == old_bytes.size();
  };
  const bool stopped = eventually(stopped_part_way);
  if (!stopped) ::kill(-group, SIGKILL);
  ASSERT_TRUE(stopped) << ::testing::PrintToString(names_in(work));
  // Where there are no unnamed files, the file of the new bytes has a
  // name beside the target's, journaled on its own until the save ends.
  const std::vector<std::string> held = names_in(records);
  ASSERT_EQ(held.size(), platform::posix_only() ? 2u : 1u) << ::testing::PrintToString(held);
  for (const std::string& record : held) {
    EXPECT_NE(read_bytes(records / record).find("pid=" + std::to_string(id) + '\0'),
              std::string::npos)
        << record;
  }
  EXPECT_EQ(start_report(state), "");
  EXPECT_EQ(names_in(records), held);
  EXPECT_EQ(names_in(work).size(), platform::posix_only() ? 4u : 3u)
      << ::testing::PrintToString(names_in(work));

  ::kill(-group, SIGKILL);
  ASSERT_EQ(::waitpid(group, nullptr, 0), group);
  // The namespace's processes are gone once its first one is.
  ASSERT_TRUE(eventually([&] {
    std::string report = start_report(state);
    return !report.empty();
  }));
  const std::string report = start_report(state);
  const std::string start = "belzanthor: an interrupted save of " + (work / "t").string() +
                            " left it torn; its old contents are in ";
  ASSERT_TRUE(report.starts_with(start)) << report;
  const std::string copy = report.substr(start.size(), report.size() - start.size() - 1);
  EXPECT_TRUE(read_bytes(copy) == old_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SaveOntoAHeldFile,
    ::testing::Values(HeldCase{"LargeFileEncryption", "f", "Cancelled: nothing written."},
                      HeldCase{"SmallFileEncryption", "e", "Error writing file..."}),
    [](const auto& test) { return std::string(test.param.name); });

// --- A kill at each step that names or syncs a file --------------------------

// The system calls of those steps: a kill on entry to the Nth of each, for
// every N a run reaches, is a kill at each moment between two of them.
// openat and link are the POSIX paths' own: the named temporary file's and
// the record's exclusive creation, and the record's move where no rename
// refuses to replace; syncfs is the Linux flush of a batch.
const char* const kNamingSteps[] = {"openat",    "link",  "linkat",    "rename",
                                    "renameat2", "fsync", "fdatasync", "syncfs",
                                    "unlink",    "mkdir", "rmdir",     "sync_file_range"};

// The face that runs a case's words.
enum class Face {
  command_line,  // the words follow the program's name
  menu,          // the words are the main menu's keys, given to the scripted menu
};

struct StepCase {
  std::string name;
  std::string words;                 // the command or the keys, run in the user's folder
  std::vector<std::string> targets;  // the files it replaces, there already
  bool linked = false;               // the first target has a second link "u"
  bool no_proc = false;              // run with /proc unmounted: named temporaries
  Face face = Face::command_line;
  bool age = false;  // the targets are age files, each of its own random key
  // The state folder is another user's: the program's own folder under
  // TMPDIR serves instead.
  bool fallback = false;
  // The targets are the runner's in a folder it may not write: the
  // program runs as kOther and copies over them, their backups in its
  // state folder.
  bool read_only_folder = false;
};

void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }

// Every name under the folder, with a slash after a folder's, sorted.
std::vector<std::string> tree_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).string() +
                    (entry.is_directory() ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool age_tool_missing() { return std::string(BELZ_AGE_TOOL).ends_with("NOTFOUND"); }

class KilledAtAStep : public ::testing::TestWithParam<StepCase> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to unmount /proc for a run";
    if (std::system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "needs strace";
#ifdef BELZ_SANITIZED
    // The sanitizers' runtime reads /proc as the program starts and ends.
    if (GetParam().no_proc) GTEST_SKIP() << "a sanitizer build cannot run without /proc";
#endif
    for (const fs::path& folder : {work_, state_, fresh_, tmp_}) fs::create_directory(folder);
    if (GetParam().fallback) {
      fs::create_directory(state_ / "belzanthor");
      ASSERT_EQ(::chown((state_ / "belzanthor").c_str(), kOther, kOther), 0);
    }
    write_bytes(root_ / "identity", kTestIdentity);
    make_files(work_);
    make_files(fresh_);
    const std::string fresh_run = "cd " + shell_quote(fresh_.string()) + " && " +
                                  program(false, false) + " " + GetParam().words +
                                  " >/dev/null 2>&1";
    ASSERT_EQ(std::system(fresh_run.c_str()), 0);
    for (const std::string& target : GetParam().targets) {
      ASSERT_NE(read_bytes(fresh_ / target), old_bytes(target)) << target << " was not saved";
    }
    if (GetParam().linked) {
      fs::create_hard_link(work_ / GetParam().targets[0], work_ / "u");
      fs::create_hard_link(fresh_ / GetParam().targets[0], fresh_ / "u");
    }
    names_ = tree_of(work_);
    names_after_ = tree_of(fresh_);
    fs::copy(work_, as_made_, fs::copy_options::recursive);
    if (GetParam().read_only_folder) {
      ASSERT_NO_FATAL_FAILURE(hand_over_to_the_runner());
    }
  }

  void hand_over_to_the_runner() {
    fs::permissions(root_.path(), fs::perms(0755));
    ASSERT_EQ(::chown(state_.c_str(), kOther, kOther), 0);
    for (const std::string& target : GetParam().targets) {
      ASSERT_EQ(::chown((work_ / target).c_str(), kOther, kOther), 0);
    }
    ASSERT_EQ(::chmod(work_.c_str(), 0555), 0);
  }

  // What runs a command as the case's user.
  std::string runner() const {
    if (!GetParam().read_only_folder) return {};
    return "setpriv --reuid=" + std::to_string(kOther) + " --regid=" + std::to_string(kOther) +
           " --clear-groups ";
  }

  // Puts back the inputs a run that got far enough removed, for the next.
  void put_back_removed_inputs() const {
    for (const std::string& name : names_) {
      if (!fs::exists(work_ / name)) fs::copy(as_made_ / name, work_ / name);
    }
  }

  static std::string old_bytes(const std::string& target) { return "the old bytes of " + target; }

  // The inputs, and each target with bytes of its own.
  void make_files(const fs::path& folder) {
    write_bytes(folder / "in.txt", kText.substr(0, 200'000));
    write_bytes(folder / "in2.txt", kText.substr(0, 100'000));
    // Within the size E and D take.
    write_bytes(folder / "small.txt", kText.substr(0, 5'000));
    const std::string encrypt = "cd " + shell_quote(folder.string()) + " && " +
                                shell_quote(program_path()) + " encrypt -k k -o in.enc in.txt && " +
                                shell_quote(program_path()) +
                                " encrypt -k k -o small.enc small.txt";
    ASSERT_EQ(std::system(encrypt.c_str()), 0);
    fs::create_directory(folder / "out");
    for (const std::string& target : GetParam().targets) {
      write_bytes(folder / target, old_bytes(target));
    }
  }

  // The program or the scripted menu, under /proc unmounted when the case
  // asks, as the case's user or as root.
  std::string program(bool no_proc, bool as_runner = true) const {
    const std::string path =
        (as_runner ? runner() : "") +
        shell_quote(GetParam().face == Face::menu ? std::string(BELZ_MENU_DRIVER) : program_path());
    if (!no_proc) return path;
    return "unshare --mount sh -c 'umount -l /proc && exec \"$0\" \"$@\"' " + path;
  }

  // The state folder and the temporary folder of the runs.
  std::string folders() const {
    return "XDG_STATE_HOME=" + shell_quote(state_.string()) +
           " TMPDIR=" + shell_quote(tmp_.string());
  }

  // Runs the command with a kill on entry to the Nth call of the step;
  // true when the run ended well, the step never reached N times.
  bool run_killed_at(const char* step, int n) const {
    const std::string line = "cd " + shell_quote(work_.string()) + " && " + folders() + " " +
                             kNoLeakCheck + " strace -f -qq -o /dev/null -e trace=" + step +
                             " -e inject=" + step + ":signal=KILL:when=" + std::to_string(n) + " " +
                             program(GetParam().no_proc) + " " + GetParam().words +
                             " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
  }

  // What an age file holds, opened with the identity; where the age tool
  // is missing, its length and first line, the rest being random.
  std::string opened(const fs::path& file) const {
    if (age_tool_missing()) {
      const std::string bytes = read_bytes(file);
      return std::to_string(bytes.size()) + " bytes, " + bytes.substr(0, bytes.find('\n'));
    }
    return output_of(shell_quote(BELZ_AGE_TOOL) + " -d -i " + shell_quote(root_ / "identity") +
                     " " + shell_quote(file.string()) + " 2>&1");
  }

  // The target holds what the whole run writes.
  bool is_new(const std::string& target) const {
    if (!GetParam().age) return read_bytes(work_ / target) == read_bytes(fresh_ / target);
    return opened(work_ / target) == opened(fresh_ / target);
  }

  // After the next start: the folder as the user had it (or as the whole
  // run leaves it, when that removes an input), each target whole old or
  // whole new, and nothing in the state folder.
  void expect_as_the_user_had_it(const char* step, int n) {
    const std::string report =
        output_of("cd " + shell_quote(work_.string()) + " && " + folders() + " " + runner() +
                  shell_quote(program_path()) + " --version 2>&1 >/dev/null");
    const std::string at = std::string(step) + " #" + std::to_string(n) + ": " + report;
    EXPECT_EQ(report.find("set aside"), std::string::npos) << at;
    EXPECT_EQ(report.find("torn"), std::string::npos) << at;
    const std::vector<std::string> now = tree_of(work_);
    EXPECT_TRUE(now == names_ || now == names_after_) << at << ::testing::PrintToString(now);
    // An input is removed only once its output is whole.
    const bool input_gone = now == names_after_ && names_after_ != names_;
    EXPECT_TRUE(holds_an_empty_state_folder_at_most(state_))
        << at << ::testing::PrintToString(names_in(state_));
    EXPECT_TRUE(holds_an_empty_folder_at_most(tmp_, "belzanthor-" + std::to_string(::geteuid())))
        << at << ::testing::PrintToString(tree_of(tmp_));
    for (const std::string& target : GetParam().targets) {
      const bool old = !input_gone && read_bytes(work_ / target) == old_bytes(target);
      EXPECT_TRUE(old || is_new(target))
          << at << target << ": " << fs::file_size(work_ / target) << " bytes";
    }
    if (GetParam().linked) {
      EXPECT_EQ(fs::hard_link_count(work_ / GetParam().targets[0]), 2u) << at;
    }
  }

  TempDir root_;
  fs::path work_ = root_.path() / "work";
  fs::path state_ = root_.path() / "state";
  fs::path fresh_ = root_.path() / "fresh";      // the same command, run whole
  fs::path as_made_ = root_.path() / "as-made";  // the user's folder before any run
  fs::path tmp_ = root_.path() / "tmp";          // the runs' TMPDIR
  std::vector<std::string> names_;
  std::vector<std::string> names_after_;  // as the whole run leaves the folder
};

TEST_P(KilledAtAStep, LeavesTheFolderAsTheUserHadItPlusTheTarget) {
  for (const char* step : kNamingSteps) {
    bool ended_well = false;
    for (int n = 1; !ended_well && n <= 200; ++n) {
      ended_well = run_killed_at(step, n);
      ASSERT_NO_FATAL_FAILURE(expect_as_the_user_had_it(step, n));
      if (HasFailure()) return;
      put_back_removed_inputs();
    }
    EXPECT_TRUE(ended_well) << step;
  }
}

// The main menu's keys: a choice, then lines each ended by Enter.
std::string menu_keys(std::string_view choice, std::initializer_list<std::string_view> lines) {
  return shell_quote(std::string(choice) + typed(lines));
}

// Each path that replaces a file, with /proc and without.
std::vector<StepCase> step_cases() {
  const std::string upgrade = std::string("upgrade -f -k k -r ") + kTestRecipient;
  const std::vector<StepCase> paths = {
      {.name = "EncryptOverAFile", .words = "encrypt -f -k k -o t in.txt", .targets = {"t"}},
      {.name = "DecryptOverAFile", .words = "decrypt -f -k k -o t in.enc", .targets = {"t"}},
      {.name = "RecoverOverAFile", .words = "recover -f --pick 1 -o t in.enc", .targets = {"t"}},
      {.name = "EncryptIntoAFolderOverFiles",
       .words = "encrypt -f -k k -O out in.txt in2.txt",
       .targets = {"out/in.txt.enc", "out/in2.txt.enc"}},
      {.name = "DecryptIntoAFolderOverFiles",
       .words = "decrypt -f -k k -O out in.enc small.enc",
       .targets = {"out/in", "out/small"}},
      {.name = "EncryptOverAFileOfTwoLinks",
       .words = "encrypt -f -k k -o t in.txt",
       .targets = {"t"},
       .linked = true},
      {.name = "UpgradeOverAFile",
       .words = upgrade + " in.enc",
       .targets = {"in.enc.age"},
       .age = true},
      {.name = "UpgradeOverAFileOfTwoLinks",
       .words = upgrade + " in.enc",
       .targets = {"in.enc.age"},
       .linked = true,
       .age = true},
      {.name = "UpgradeIntoAFolderOverFiles",
       .words = upgrade + " -O out in.enc small.enc",
       .targets = {"out/in.enc.age", "out/small.enc.age"},
       .age = true},
      {.name = "UpgradeRemovingTheOld",
       .words = upgrade + " --remove-old in.enc",
       .targets = {"in.enc.age"},
       .age = true},
      {.name = "MenuEOverAFile",
       .words = menu_keys("e", {"small.txt", "1", "k", "t"}),
       .targets = {"t"},
       .face = Face::menu},
      {.name = "MenuDOverAFile",
       .words = menu_keys("d", {"small.enc", "1", "k", "t"}),
       .targets = {"t"},
       .face = Face::menu},
      {.name = "MenuFOverAFile",
       .words = menu_keys("f", {"in.txt", "1", "k", "t"}),
       .targets = {"t"},
       .face = Face::menu},
      {.name = "MenuGOverAFile",
       .words = menu_keys("g", {"in.enc", "1", "k", "t"}),
       .targets = {"t"},
       .face = Face::menu},
      {.name = "MenuDOverAFileOfTwoLinks",
       .words = menu_keys("d", {"small.enc", "1", "k", "t"}),
       .targets = {"t"},
       .linked = true,
       .face = Face::menu},
      {.name = "MenuGOverAFileOfTwoLinks",
       .words = menu_keys("g", {"in.enc", "1", "k", "t"}),
       .targets = {"t"},
       .linked = true,
       .face = Face::menu},
      {.name = "MenuFOverAFileOfTwoLinks",
       .words = menu_keys("f", {"in.txt", "1", "k", "t"}),
       .targets = {"t"},
       .linked = true,
       .face = Face::menu},
      {.name = "EncryptOverAFileWithTheStateFolderOfAnotherUser",
       .words = "encrypt -f -k k -o t in.txt",
       .targets = {"t"},
       .fallback = true},
      {.name = "EncryptOverAFileOfTwoLinksWithTheStateFolderOfAnotherUser",
       .words = "encrypt -f -k k -o t in.txt",
       .targets = {"t"},
       .linked = true,
       .fallback = true},
      // A key first, for the screen that tells the state folder is not used.
      {.name = "MenuFOverAFileOfTwoLinksWithTheStateFolderOfAnotherUser",
       .words = menu_keys(" f", {"in.txt", "1", "k", "t"}),
       .targets = {"t"},
       .linked = true,
       .face = Face::menu,
       .fallback = true},
      {.name = "EncryptOverAFileInAReadOnlyFolder",
       .words = "encrypt -f -k k -o t in.txt",
       .targets = {"t"},
       .read_only_folder = true},
      {.name = "MenuFOverAFileInAReadOnlyFolder",
       .words = menu_keys("f", {"in.txt", "1", "k", "t"}),
       .targets = {"t"},
       .face = Face::menu,
       .read_only_folder = true},
      {.name = "EditorSaveOverAFileInAReadOnlyFolder",
       .words = menu_keys("to", {"t"}) + menu_keys("s", {"t"}),
       .targets = {"t"},
       .face = Face::menu,
       .read_only_folder = true},
      // Two saves in one run of the menu, the first done before the
      // second is killed.
      {.name = "MenuEThenFOverFiles",
       .words = menu_keys("e", {"small.txt", "1", "k", "t"}) +
                menu_keys("f", {"in.txt", "1", "k", "t2"}),
       .targets = {"t", "t2"},
       .face = Face::menu},
      // The editor's S saves the file it opened back under its name, and
      // another text over another file (a text too long is cut, told
      // with a key to go on).
      {.name = "EditorSaveOverTheOpenedFile",
       .words = menu_keys("to", {"t"}) + menu_keys("s", {"t"}),
       .targets = {"t"},
       .face = Face::menu},
      {.name = "EditorSaveOverAFileOfTwoLinks",
       .words = menu_keys("to", {"t"}) + menu_keys("s", {"t"}),
       .targets = {"t"},
       .linked = true,
       .face = Face::menu},
      {.name = "EditorSaveAsOverAnotherFile",
       .words = menu_keys("to", {"in.txt"}) + menu_keys(" s", {"t"}),
       .targets = {"t"},
       .face = Face::menu},
  };
  std::vector<StepCase> all;
  for (const StepCase& path : paths) {
    all.push_back(path);
    StepCase without = path;
    without.name += "WithoutProc";
    without.no_proc = true;
    all.push_back(without);
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Paths, KilledAtAStep, ::testing::ValuesIn(step_cases()),
                         [](const auto& test) { return test.param.name; });

// The menu's saves through the real program on its terminal, each killed
// on entry to its first rename, when its new file is whole under a hidden
// name beside the target: the next start, full-screen, removes that copy
// and says so on a screen of its own, and the folder is as the user had
// it, the target holding its old bytes.
struct Answer {
  const char* prompt;  // waited for on the screen
  const char* typed;
  bool enter = true;  // Enter after it
};

struct TerminalCase {
  const char* name;
  std::vector<Answer> answers;
};

void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

// The screen's letters alone: a line the screen wraps reads the same.
std::string letters_of(std::string text) {
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
  return text;
}

class KilledAtItsRenameInTheTerminal : public ::testing::TestWithParam<TerminalCase> {
 protected:
  void SetUp() override {
    if (std::system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "needs strace";
    for (const fs::path& folder : {work_, state_}) fs::create_directory(folder);
    write_bytes(work_ / "in.txt", kText.substr(0, 200'000));
    write_bytes(work_ / "small.txt", kText.substr(0, 5'000));
    const std::string encrypt = "cd " + shell_quote(work_.string()) + " && " +
                                shell_quote(program_path()) + " encrypt -k k -o in.enc in.txt && " +
                                shell_quote(program_path()) +
                                " encrypt -k k -o small.enc small.txt";
    ASSERT_EQ(std::system(encrypt.c_str()), 0);
    write_bytes(work_ / "t", kOld.substr(0, 100));
    names_ = tree_of(work_);
  }

  // The real program in the user's folder, with the test's state folder;
  // under strace, with a kill on entry to its first rename, when asked.
  std::string start(bool killed) const {
    const std::string steps = "rename,?renameat,renameat2";
    return "cd " + shell_quote(work_.string()) +
           " && XDG_STATE_HOME=" + shell_quote(state_.string()) + " " + kNoLeakCheck + " exec " +
           (killed ? "strace -f -qq -o /dev/null -e trace=" + steps + " -e inject=" + steps +
                         ":signal=KILL:when=1 "
                   : "") +
           shell_quote(program_path());
  }

  TempDir root_;
  fs::path work_ = root_.path() / "work";
  fs::path state_ = root_.path() / "state";
  std::vector<std::string> names_;
};

TEST_P(KilledAtItsRenameInTheTerminal, TheNextStartRemovesTheHiddenCopyAndSaysSo) {
  {
    Tmux term(start(true));
    for (const Answer& answer : GetParam().answers) {
      ASSERT_TRUE(term.wait_for(answer.prompt)) << answer.prompt << "\n" << term.screen_text();
      term.type(answer.typed);
      if (answer.enter) term.keys({"Enter"});
    }
    EXPECT_EQ(term.wait_exit(), 128 + SIGKILL) << term.screen_text();
  }
  EXPECT_NE(tree_of(work_), names_) << "no hidden copy beside the target";
  Tmux next(start(false));
  ASSERT_TRUE(next.wait_for("Hit any key to continue...")) << next.screen_text();
  EXPECT_NE(letters_of(next.screen_text())
                .find(letters_of("a copy that an interrupted save of " + (work_ / "t").string() +
                                 " left")),
            std::string::npos)
      << next.screen_text();
  next.type(" ");
  ASSERT_TRUE(next.wait_for("Coice:")) << next.screen_text();
  EXPECT_EQ(next.quit_from_menu(), 0) << next.screen_text();
  EXPECT_EQ(tree_of(work_), names_);
  EXPECT_EQ(read_bytes(work_ / "t"), kOld.substr(0, 100));
  EXPECT_TRUE(holds_an_empty_state_folder_at_most(state_))
      << ::testing::PrintToString(names_in(state_ / "belzanthor"));
}

// The main menu's answers for a save over t.
std::vector<Answer> menu_save(const char* choice, const char* input) {
  return {{"Coice:", choice, false},
          {"File Name:", input},
          {"Enter the number of keys", "1"},
          {"Enter code key :", "k"},
          {"Save as File Name:", "t"}};
}

INSTANTIATE_TEST_SUITE_P(
    MenuSaves, KilledAtItsRenameInTheTerminal,
    ::testing::Values(TerminalCase{"SmallFileEncryption", menu_save("e", "small.txt")},
                      TerminalCase{"SmallFileDecryption", menu_save("d", "small.enc")},
                      TerminalCase{"LargeFileEncryption", menu_save("f", "in.txt")},
                      TerminalCase{"LargeFileDecryption", menu_save("g", "in.enc")},
                      TerminalCase{"EditorSaveOverTheOpenedFile",
                                   {{"Coice:", "t", false},
                                    {"Text Editor Menu", "o", false},
                                    {"File Name:", "t"},
                                    {"Text Editor Menu", "s", false},
                                    {"Save as File Name:", "t"}}},
                      TerminalCase{"EditorSaveAsOverAnotherFile",
                                   {{"Coice:", "t", false},
                                    {"Text Editor Menu", "o", false},
                                    {"File Name:", "in.txt"},
                                    {"Hit any key to continue...", " ", false},
                                    {"Text Editor Menu", "s", false},
                                    {"Save as File Name:", "t"}}}),
    [](const auto& test) { return std::string(test.param.name); });

// Killed once the new bytes are written and before they are renamed over
// the target (at the first fsync, the new file's): where there are no
// unnamed files (the POSIX paths) the file is there under a name the
// program made, beside the target, until the next start removes it; with
// them it has no name yet, and the kill leaves nothing.
TEST(KilledBeforeTheRename, LeavesANamedTemporaryFileOnlyUntilTheNextStart) {
  if (std::system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "needs strace";
  TempDir root;
  const fs::path work = root.path() / "work";
  const std::string state = "XDG_STATE_HOME=" + shell_quote((root.path() / "state").string());
  fs::create_directory(work);
  write_bytes(work / "in.txt", kText);
  write_bytes(work / "t", "the old bytes");
  const std::string cd = "cd " + shell_quote(work.string()) + " && ";
  const std::string encrypt = shell_quote(program_path()) + " encrypt -f -k k -o";
  ASSERT_EQ(std::system((cd + state + " " + encrypt + " ../whole in.txt").c_str()), 0);
  ASSERT_NE(std::system((cd + state + " " + kNoLeakCheck +
                         " strace -f -qq -o /dev/null -e trace=fsync "
                         "-e inject=fsync:signal=KILL:when=1 " +
                         encrypt + " t in.txt >/dev/null 2>&1")
                            .c_str()),
            0);
  std::vector<std::string> left = names_in(work);
  if (platform::posix_only()) {
    ASSERT_EQ(left.size(), 3u) << ::testing::PrintToString(left);
    EXPECT_TRUE(left[0].starts_with(".t.") && left[0].size() == 9) << left[0];
    EXPECT_TRUE(read_bytes(work / left[0]) == read_bytes(root.path() / "whole"))
        << "the new bytes, whole";
  } else {
    EXPECT_EQ(left, (std::vector<std::string>{"in.txt", "t"}));
  }
  const std::string report =
      output_of(cd + state + " " + shell_quote(program_path()) + " --version 2>&1 >/dev/null");
  EXPECT_EQ(names_in(work), (std::vector<std::string>{"in.txt", "t"})) << report;
  EXPECT_EQ(read_bytes(work / "t"), "the old bytes");
  EXPECT_TRUE(!fs::exists(root.path() / "state") ||
              holds_an_empty_state_folder_at_most(root.path() / "state"));
  if (platform::posix_only()) {
    EXPECT_NE(report.find("a copy that an interrupted save of"), std::string::npos) << report;
  }
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledCopyOver, ::testing::ValuesIn(cases()), case_name);

}  // namespace
}  // namespace belz::testing
