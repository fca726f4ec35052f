// The records of saves in flight, and what a start makes of those that runs
// killed part way left: a file a record names is removed only when it is
// the very file the program made; anything else is left as it is and the
// record set aside; a record of a run that may still be going is left
// alone; a torn target is reported until the user has been told.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/process_identity.h"
#include "files/save_record.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace belz::files {
namespace {

using ::belz::testing::names_in;
using ::belz::testing::read_bytes;
using ::belz::testing::StateFolder;
using ::belz::testing::TempDir;
using ::belz::testing::write_bytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;  // nobody

// An environment variable set while the object lives, then put back.
class Environment {
 public:
  Environment(const char* name, const std::string& value) : name_(name) {
    if (const char* was = ::getenv(name)) before_ = was;
    ::setenv(name, value.c_str(), 1);
  }
  ~Environment() {
    if (before_) {
      ::setenv(name_, before_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

std::string private_fallback(const TempDir& tmp) {
  return tmp / ("belzanthor-" + std::to_string(::geteuid()));
}

// --- A save's own records ---------------------------------------------------

// A copy-over keeps the old bytes in a named backup with a record beside
// it while the target is overwritten; once done, neither is left.
TEST(CopyOver, LeavesNothingInTheStateFolderOrBesideTheTarget) {
  StateFolder state;
  TempDir dir;
  write_bytes(dir / "f", "old");
  fs::create_hard_link(dir.path() / "f", dir.path() / "g");
  ASSERT_TRUE(save_text_file(dir / "g", "new\n").is_ok());
  EXPECT_EQ(read_bytes(dir / "f"), "new\r\n");
  EXPECT_THAT(dir.names(), ElementsAre("f", "g"));
  EXPECT_THAT(names_in(state.path()), IsEmpty());
}

// Where no folder can hold the record, a copy-over is refused before the
// target is touched, saying why: a kill could otherwise leave it torn with
// nobody told.
TEST(CopyOver, IsRefusedSayingWhyWhenNoStateFolderCanBeUsed) {
  StateFolder state;
  TempDir tmp;
  Environment tmpdir("TMPDIR", tmp.path());
  write_bytes(state.path() / "belzanthor", "a file where the folder would be");
  write_bytes(private_fallback(tmp), "and one where the fallback would be");
  TempDir dir;
  write_bytes(dir / "f", "old");
  fs::create_hard_link(dir.path() / "f", dir.path() / "g");
  const Status saved = save_text_file(dir / "g", "new\n");
  EXPECT_EQ(saved.message(), "cannot keep the record of the save: " + state.records().string() +
                                 "/ is not a folder, and " + private_fallback(tmp) +
                                 "/ is not a folder");
  EXPECT_EQ(read_bytes(dir / "f"), "old");
  EXPECT_THAT(dir.names(), ElementsAre("f", "g"));
}

// Starts in a tight loop each remove the state folder once it is empty,
// while copy-overs keep their records in it: each save holds the folder
// while it puts files there, and none fails for a folder gone under it.
TEST(CopyOver, WorksBesideStartsThatRemoveTheEmptyStateFolder) {
  StateFolder state;
  TempDir dir;
  write_bytes(dir / "f", "old");
  fs::create_hard_link(dir.path() / "f", dir.path() / "g");
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  const pid_t starts = ::fork();
  if (starts == 0) {
    ::close(stop[1]);
    ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
    char byte = 0;
    while (::read(stop[0], &byte, 1) < 0) (void)look_for_interrupted_saves();
    ::_exit(0);
  }
  ::close(stop[0]);
  for (int run = 0; run < 100; ++run) {
    const Status saved = save_text_file(dir / "g", "new " + std::to_string(run) + "\n");
    ASSERT_TRUE(saved.is_ok()) << "run " << run << ": " << saved.message();
  }
  ASSERT_EQ(::write(stop[1], "x", 1), 1);
  ::close(stop[1]);
  ASSERT_EQ(::waitpid(starts, nullptr, 0), starts);
  EXPECT_EQ(read_bytes(dir / "f"), "new 99\r\n");
  EXPECT_THAT(names_in(state.path()), IsEmpty());
}

struct UnsafeFolder {
  const char* name;
  std::function<void(const fs::path& records, const fs::path& elsewhere)> make;
};

void PrintTo(const UnsafeFolder& c, std::ostream* out) { *out << c.name; }

class UnsafeStateFolder : public ::testing::TestWithParam<UnsafeFolder> {};

// A state folder that others could change is never used: the save keeps
// its record in the private fallback, which is gone again once it is done,
// and the unsafe folder is left as it was.
TEST_P(UnsafeStateFolder, IsPassedOverForThePrivateFallback) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a folder to another user";
  StateFolder state;
  TempDir tmp;
  TempDir elsewhere;
  TempDir dir;
  Environment tmpdir("TMPDIR", tmp.path());
  GetParam().make(state.records(), elsewhere.path());
  const std::vector<std::string> before = names_in(elsewhere.path());
  write_bytes(dir / "f", "old");
  fs::create_hard_link(dir.path() / "f", dir.path() / "g");
  ASSERT_TRUE(save_text_file(dir / "g", "new\n").is_ok());
  EXPECT_EQ(read_bytes(dir / "f"), "new\r\n");
  EXPECT_THAT(names_in(tmp.path()), IsEmpty());
  EXPECT_EQ(names_in(elsewhere.path()), before);
  const StartReport report = look_for_interrupted_saves();
  ASSERT_THAT(report.notes, ElementsAre(HasSubstr("not using the state folder " +
                                                  state.records().string() + "/: it ")));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnsafeStateFolder,
    ::testing::Values(UnsafeFolder{"WritableByOthers",
                                   [](const fs::path& records, const fs::path&) {
                                     fs::create_directory(records);
                                     ::chmod(records.c_str(), 0777);
                                   }},
                      UnsafeFolder{"OfAnotherUser",
                                   [](const fs::path& records, const fs::path&) {
                                     fs::create_directory(records);
                                     ASSERT_EQ(::chown(records.c_str(), kOther, kOther), 0);
                                   }},
                      UnsafeFolder{"ASymbolicLink",
                                   [](const fs::path& records, const fs::path& elsewhere) {
                                     fs::create_directory_symlink(elsewhere, records);
                                   }}),
    [](const auto& test) { return std::string(test.param.name); });

// --- What a start makes of records left ------------------------------------

struct RecordCase {
  const char* name;
  const char* phase;
  bool backup_there;
  const char* target;     // its bytes now, or nullptr when it is not there
  const char* new_bytes;  // what the record says it was to hold
  bool reported;
  bool backup_left;
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

class LeftRecord : public ::testing::TestWithParam<RecordCase> {};

// What a run killed part way through a copy-over left, as the next start
// settles it: a backup beside a torn target is reported, and its record
// kept until the user has been told; a pending one was never complete, the
// target never touched, and it goes, as does one whose target is whole,
// old (as the backup) or new (as the record noted).
TEST_P(LeftRecord, IsSettledAtTheNextStart) {
  const RecordCase& c = GetParam();
  StateFolder state;
  TempDir dir;
  const std::string backup = dir / ".t.Ab12cd";
  if (c.backup_there) write_bytes(backup, "old");
  if (c.target != nullptr) write_bytes(dir / "t", c.target);
  state.leave_record(c.phase, dir / "t", backup, false, c.new_bytes);
  const StartReport first = look_for_interrupted_saves();
  EXPECT_THAT(first.notes, IsEmpty());
  ASSERT_EQ(first.saves.size(), c.reported ? 1u : 0u);
  EXPECT_EQ(fs::exists(backup), c.backup_left);
  if (c.reported) {
    EXPECT_EQ(describe(first.saves[0]), "an interrupted save of " + (dir / "t") +
                                            " left it torn; its old contents are in " + backup);
    // Not yet told: the next start reports it again.
    ASSERT_EQ(look_for_interrupted_saves().saves.size(), 1u);
    told_to_user(first.saves[0]);
  }
  EXPECT_FALSE(fs::exists(state.records()));
  EXPECT_TRUE(look_for_interrupted_saves().saves.empty());
  if (c.target != nullptr) {
    EXPECT_EQ(read_bytes(dir / "t"), c.target);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Records, LeftRecord,
    ::testing::Values(
        RecordCase{"ReadyBesideATornTarget", "ready", true, "newold", "newnew", true, true},
        RecordCase{"ReadyBesideNoTarget", "ready", true, nullptr, "new", true, true},
        RecordCase{"ReadyBesideAWholeOldTarget", "ready", true, "old", "new", false, false},
        RecordCase{"ReadyBesideAWholeNewTarget", "ready", true, "new", "new", false, false},
        RecordCase{"ReadyBesideATargetOfNoNotedBytes", "ready", true, "new", nullptr, true, true},
        RecordCase{"ReadyWithoutItsBackup", "ready", false, "newold", "new", false, false},
        RecordCase{"DoneBesideAWholeNewTarget", "done", true, "new", "new", false, false},
        RecordCase{"PendingWithAPartialBackup", "pending", true, "old", "new", false, false}),
    [](const auto& test) { return std::string(test.param.name); });

// The journal's note of a named temporary file: what a kill left under
// that name goes, told once where it held bytes.
TEST(LeftRecord, OfANamedTemporaryFileRemovesItOnce) {
  StateFolder state;
  TempDir dir;
  write_bytes(dir / "t", "the user's");
  write_bytes(dir / ".t.Xy12ab", "a whole copy of the new text");
  state.leave_record("pending", dir / "t", dir / ".t.Xy12ab", true);
  const StartReport report = look_for_interrupted_saves();
  EXPECT_THAT(report.notes,
              ElementsAre("removed " + (dir / ".t.Xy12ab") +
                          ", a copy that an interrupted save of " + (dir / "t") + " left"));
  EXPECT_THAT(dir.names(), ElementsAre("t"));
  EXPECT_FALSE(fs::exists(state.records()));
  EXPECT_THAT(look_for_interrupted_saves().notes, IsEmpty());
}

// A save in flight is another run's, still going: its lock is held, and
// its record and backup stay whatever its identity says.
TEST(LeftRecord, WhoseLockIsHeldIsLeftAlone) {
  StateFolder state;
  TempDir dir;
  write_bytes(dir / ".t.Ab12cd", "old");
  const std::string record = state.leave_record("pending", dir / "t", dir / ".t.Ab12cd");
  const int held = ::open(record.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const StartReport report = look_for_interrupted_saves();
    ::_exit(report.saves.empty() && report.notes.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(held);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::exists(record));
  EXPECT_TRUE(fs::exists(dir / ".t.Ab12cd"));
}

// A record is made as a ".part" and locked just after: one not locked is
// a killed run's only while no save holds the folder, as every save that
// makes a record does until it is named.
TEST(LeftRecord, HalfWrittenIsRemovedOnlyWhileNoSaveHoldsTheFolder) {
  StateFolder state;
  fs::create_directory(state.records());
  const fs::path part = state.records() / "save-Ab12cdEf34gh.part";
  write_bytes(part, "half a rec");
  fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write);
  const int folder = ::open(state.records().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(folder, LOCK_SH), 0);
  EXPECT_THAT(look_for_interrupted_saves().notes, IsEmpty());
  EXPECT_TRUE(fs::exists(part)) << "a save may be about to lock it";
  ::close(folder);
  EXPECT_THAT(look_for_interrupted_saves().notes, IsEmpty());
  EXPECT_FALSE(fs::exists(part));
}

// --- Forged and broken records ---------------------------------------------

// What the test made and must find as it was: every file outside the
// program's own, with its bytes.
struct Forgery {
  const char* name;
  // Leaves a record (or a state folder) as an attacker or a broken disk
  // would; the user's file "thesis.txt" and the rest are already there.
  std::function<void(const StateFolder&, const TempDir&)> make;
  bool set_aside;  // the record is renamed to NAME.bad, with a note
};

void PrintTo(const Forgery& c, std::ostream* out) { *out << c.name; }

class ForgedRecord : public ::testing::TestWithParam<Forgery> {};

std::string forged(std::string_view phase) { return "save-forged." + std::string(phase); }

// Writes the record with the file's present device and inode, as though
// the program had made it.
void record_naming(const StateFolder& state, const std::string& target, const std::string& file,
                   const char* phase = "pending") {
  detail::RecordBody body;
  body.writer = detail::this_process();
  body.writer.pid = 999999999;
  body.uid = ::geteuid();
  body.target = target;
  body.file.path = file;
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0) body.file = {file, st.st_dev, st.st_ino};
  fs::create_directories(state.records());
  ::chmod(state.records().c_str(), 0700);
  write_bytes(state.records() / forged(phase), detail::encode(body));
}

// A map of every file under the folders with its bytes (a folder as "/",
// a link as "->target").
std::vector<std::string> everything_in(const std::vector<fs::path>& folders) {
  std::vector<std::string> seen;
  for (const fs::path& folder : folders) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      const fs::path& p = it->path();
      std::string line = p.string();
      if (fs::is_symlink(p)) {
        line += " ->" + fs::read_symlink(p).string();
      } else if (fs::is_directory(p)) {
        line += "/";
      } else if (fs::is_regular_file(p)) {
        line += " " + read_bytes(p.string());
      }
      struct stat st {};
      ::lstat(p.c_str(), &st);
      seen.push_back(line + " " + std::to_string(st.st_uid) + " " + std::to_string(st.st_ino));
    }
  }
  std::sort(seen.begin(), seen.end());
  return seen;
}

TEST_P(ForgedRecord, TouchesNoFileOfTheUsersAndSetsTheRecordAside) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make files of other users";
  StateFolder state;
  TempDir home;
  write_bytes(home / "thesis.txt", "three years of work");
  write_bytes(home / ".t.Ab12cd", "a file of the user's under a name like a backup's");
  write_bytes(home / ".t.Zz99zz", "another user's file under such a name");
  ASSERT_EQ(::chown((home / ".t.Zz99zz").c_str(), kOther, kOther), 0);
  fs::create_directory(home.path() / ".t.Qq11qq");
  GetParam().make(state, home);
  std::vector<fs::path> outside{home.path()};
  const std::vector<std::string> before = everything_in(outside);
  const std::vector<std::string> records_before =
      fs::exists(state.records()) ? names_in(state.records()) : std::vector<std::string>{};

  const StartReport report = look_for_interrupted_saves();

  EXPECT_EQ(everything_in(outside), before);
  EXPECT_THAT(report.saves, IsEmpty());
  if (GetParam().set_aside) {
    ASSERT_EQ(report.notes.size(), 1u);
    EXPECT_THAT(report.notes[0], HasSubstr("set aside the record " + state.records().string()));
    ASSERT_EQ(records_before.size(), 1u);
    EXPECT_THAT(names_in(state.records()), ElementsAre(records_before[0] + ".bad"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Records, ForgedRecord,
    ::testing::Values(
        Forgery{"NamingAUsersFile",
                [](const StateFolder& s, const TempDir& h) {
                  record_naming(s, h / "t", h / "thesis.txt");
                },
                true},
        Forgery{"NamingAUsersFileAsAReadyBackup",
                [](const StateFolder& s, const TempDir& h) {
                  record_naming(s, h / "thesis", h / "thesis.txt", "ready");
                },
                true},
        Forgery{"NamingAUsersFileUnderABackupsName",
                [](const StateFolder& s, const TempDir& h) {
                  // Its inode is noted, but it is not empty.
                  record_naming(s, h / "t", h / ".t.Ab12cd");
                  const std::string path = s.records() / forged("pending");
                  std::string bytes = read_bytes(path);
                  const std::size_t ino = bytes.find("ino=");
                  bytes = bytes.substr(0, ino) + std::string("ino=0\0", 6);
                  write_bytes(path, bytes);
                },
                true},
        Forgery{"NamingAnotherUsersFile",
                [](const StateFolder& s, const TempDir& h) {
                  record_naming(s, h / "t", h / ".t.Zz99zz");
                },
                true},
        Forgery{"NamingAFolder",
                [](const StateFolder& s, const TempDir& h) {
                  record_naming(s, h / "t", h / ".t.Qq11qq");
                },
                true},
        Forgery{
            "NamingADevice",
            [](const StateFolder& s, const TempDir& h) { record_naming(s, h / "t", "/dev/null"); },
            true},
        Forgery{"NamingAFileOfRoot",
                [](const StateFolder& s, const TempDir&) {
                  record_naming(s, "/etc/hostname", "/etc/.hostname.Ab12cd");
                  // Owned by root, but another uid's record.
                  const std::string path = s.records() / forged("pending");
                  ASSERT_EQ(::chown(path.c_str(), kOther, kOther), 0);
                },
                true},
        Forgery{"OfAnotherUid",
                [](const StateFolder& s, const TempDir& h) {
                  record_naming(s, h / "t", h / "thesis.txt");
                  std::string bytes = read_bytes(s.records() / forged("pending"));
                  const std::size_t uid = bytes.find("uid=");
                  bytes.replace(uid, bytes.find('\0', uid) - uid, "uid=4242");
                  write_bytes(s.records() / forged("pending"), bytes);
                },
                true},
        Forgery{"Empty",
                [](const StateFolder& s, const TempDir&) {
                  fs::create_directories(s.records());
                  ::chmod(s.records().c_str(), 0700);
                  write_bytes(s.records() / forged("pending"), "");
                },
                true},
        Forgery{"Cut",
                [](const StateFolder& s, const TempDir& h) {
                  record_naming(s, h / "t", h / "thesis.txt");
                  const std::string bytes = read_bytes(s.records() / forged("pending"));
                  write_bytes(s.records() / forged("pending"), bytes.substr(0, bytes.size() - 3));
                },
                true},
        Forgery{"Huge",
                [](const StateFolder& s, const TempDir& h) {
                  record_naming(s, h / "t", h / "thesis.txt");
                  const std::string bytes = read_bytes(s.records() / forged("pending"));
                  write_bytes(s.records() / forged("pending"), bytes + std::string(1 << 20, '\0'));
                },
                true},
        Forgery{"OfTheOldForm",
                [](const StateFolder& s, const TempDir& h) {
                  fs::create_directories(s.records());
                  ::chmod(s.records().c_str(), 0700);
                  write_bytes(s.records() / "save-4000000.pending",
                              "/x" + std::string(1, '\0') + (h / "thesis.txt") + '\0');
                },
                true},
        Forgery{"ASymbolicLinkToAUsersFile",
                [](const StateFolder& s, const TempDir& h) {
                  fs::create_directories(s.records());
                  ::chmod(s.records().c_str(), 0700);
                  fs::create_symlink(h / "thesis.txt", s.records() / forged("pending"));
                },
                true},
        Forgery{"InAFolderOfAnotherUser",
                [](const StateFolder& s, const TempDir& h) {
                  record_naming(s, h / "t", h / ".t.Ab12cd");
                  ASSERT_EQ(::chown(s.records().c_str(), kOther, kOther), 0);
                },
                false},
        Forgery{"InAFolderOthersMayWrite",
                [](const StateFolder& s, const TempDir& h) {
                  record_naming(s, h / "t", h / ".t.Ab12cd");
                  ::chmod(s.records().c_str(), 0777);
                },
                false},
        Forgery{"InASymbolicLinkToAFolder",
                [](const StateFolder& s, const TempDir& h) {
                  const fs::path real = h.path() / "records";
                  fs::create_directory(real);
                  ::chmod(real.c_str(), 0700);
                  fs::create_directory_symlink(real, s.records());
                  record_naming(s, h / "t", h / ".t.Ab12cd");
                },
                false}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Who may still be running ----------------------------------------------

struct LivenessCase {
  const char* name;
  std::function<void(detail::ProcessIdentity*)> change;
  bool may_run;
  // Where the system tells neither the boot nor the pid namespace (the
  // POSIX paths): nothing proves that a process has ended.
  bool may_run_untold = true;
};

void PrintTo(const LivenessCase& c, std::ostream* out) { *out << c.name; }

class Liveness : public ::testing::TestWithParam<LivenessCase> {};

TEST_P(Liveness, IsJudgedByMoreThanTheProcessId) {
  detail::ProcessIdentity writer = detail::this_process();
  GetParam().change(&writer);
  const bool told = !platform::pid_namespace().empty();
  EXPECT_EQ(detail::may_still_run(writer), told ? GetParam().may_run : GetParam().may_run_untold);
}

pid_t an_ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

INSTANTIATE_TEST_SUITE_P(
    Identities, Liveness,
    ::testing::Values(LivenessCase{"ThisProcess", [](detail::ProcessIdentity*) {}, true},
                      LivenessCase{"AnEndedProcessHere",
                                   [](detail::ProcessIdentity* w) {
                                     w->pid = an_ended_process();
                                     w->start = "1";
                                   },
                                   false},
                      LivenessCase{"ALaterProcessOfTheSameId",
                                   [](detail::ProcessIdentity* w) { w->start = "1"; }, false},
                      LivenessCase{"OnAnotherHost",
                                   [](detail::ProcessIdentity* w) {
                                     w->host = "elsewhere";
                                     w->pid = an_ended_process();
                                   },
                                   true},
                      LivenessCase{"InAnotherPidNamespace",
                                   [](detail::ProcessIdentity* w) {
                                     w->pidns = "pid:[1]";
                                     w->pid = an_ended_process();
                                   },
                                   true},
                      LivenessCase{"OfAnEarlierBoot",
                                   [](detail::ProcessIdentity* w) {
                                     w->boot = "an-earlier-boot";
                                     w->pidns = "pid:[1]";
                                   },
                                   false},
                      LivenessCase{"AnEndedProcessOfANamespaceNotTold",
                                   [](detail::ProcessIdentity* w) {
                                     w->pidns = detail::kUnknown;
                                     w->pid = an_ended_process();
                                     w->start = "1";
                                   },
                                   true},
                      LivenessCase{"OfAStartNotKnown",
                                   [](detail::ProcessIdentity* w) { w->start = detail::kUnknown; },
                                   true}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace belz::files
