// A save keeps the file a user had: over a file of more links, another
// owner, or in a folder where no file can be made, the file keeps its inode,
// links, owner, mode and attributes; elsewhere the new file takes them over.
// Each target is saved to with room for the whole save and with a disk that
// fills part way through the save's last step, which then leaves
// everything as it was, by a small save and by one that writes past its
// first MiB, whose later bytes go out in whole MiBs from the writer's
// thread. The saves run in a child, as an unprivileged user
// where the case needs one.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "files/writer.h"
#include "full_disk.h"
#include "support/test_support.h"

namespace belz::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;  // nobody
const std::string kOld(8 * 1024, 'o');
const std::string kNewText(32 * 1024, '\n');         // 64 KiB once saved
const std::string kLargeText(3 * 512 * 1024, '\n');  // 3 MiB once saved

// The bytes a text is saved as.
std::string saved_bytes(const std::string& text) {
  std::string bytes;
  bytes.reserve(2 * text.size());
  for (char c : text) bytes += c == '\n' ? std::string_view("\r\n") : std::string_view(&c, 1);
  return bytes;
}
const std::string kNewBytes = saved_bytes(kNewText);
const std::string kLargeBytes = saved_bytes(kLargeText);

// How a save is expected to replace its target: copied over "apart" when
// its new bytes wait in the state folder, not beside the target.
enum class Way { rename, copy_over, copy_over_apart, refused };

struct Target {
  const char* name;
  // Makes "t" (or not) in the folder, and the folder as the case needs.
  std::function<void(const fs::path&)> make;
  bool as_other = false;  // saved by kOther rather than by root
  Way small_save;
  Way large_save;
};

struct Case {
  Target target;
  bool large = false;         // the save writes past its first MiB
  bool through_link = false;  // saved through a symbolic link to "t"
  Way way() const { return large ? target.large_save : target.small_save; }
  const std::string& text() const { return large ? kLargeText : kNewText; }
  const std::string& bytes() const { return large ? kLargeBytes : kNewBytes; }
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.target.name; }

void chmod_or_fail(const fs::path& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void chown_or_fail(const fs::path& path, uid_t uid, gid_t gid) {
  ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
}

void old_file(const fs::path& folder, mode_t mode, uid_t owner = 0) {
  write_bytes((folder / "t").string(), kOld);
  chmod_or_fail(folder / "t", mode);
  chown_or_fail(folder / "t", owner, owner);
}

const std::vector<Target>& targets() {
  static const std::vector<Target> all = {
      {"NewName", [](const fs::path&) {}, false, Way::rename, Way::rename},
      {"PlainFile", [](const fs::path& f) { old_file(f, 0640); }, false, Way::rename, Way::rename},
      {"TwoLinks",
       [](const fs::path& f) {
         old_file(f, 0644);
         fs::create_hard_link(f / "t", f / "u");
       },
       false, Way::copy_over, Way::copy_over},
      {"OtherOwner",
       [](const fs::path& f) {
         old_file(f, 0666);
         chmod_or_fail(f, 0777);
       },
       true, Way::copy_over, Way::copy_over},
      {"ReadOnlyFolder",
       [](const fs::path& f) {
         old_file(f, 0644, kOther);
         chmod_or_fail(f, 0555);
       },
       true, Way::copy_over_apart, Way::copy_over_apart},
      {"StickyFolderOfAnother",
       [](const fs::path& f) {
         old_file(f, 0666);
         chmod_or_fail(f, 01777);
       },
       true, Way::copy_over, Way::copy_over},
      {"AclAndUserAttribute",
       [](const fs::path& f) {
         old_file(f, 0640);
         const std::string t = (f / "t").string();
         if (::setxattr(t.c_str(), "user.note", "kept", 4, 0) != 0) {
           GTEST_SKIP() << "this file system has no user attributes";
         }
         const std::string acl = "setfacl -m u:" + std::to_string(kOther) + ":rw " + t;
         if (std::system(acl.c_str()) != 0) GTEST_SKIP() << "cannot give an ACL here (setfacl)";
       },
       false, Way::rename, Way::rename},
  };
  return all;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const Target& target : targets()) {
    for (bool large : {false, true}) {
      for (bool link : {false, true}) all.push_back({target, large, link});
    }
  }
  return all;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  return std::string(c.target.name) + (c.large ? "Large" : "Small") +
         (c.through_link ? "ByLink" : "");
}

// What a file is, beyond its bytes.
struct Identity {
  bool exists = false;
  ino_t inode = 0;
  nlink_t links = 0;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  std::map<std::string, std::string> attributes;
  bool operator==(const Identity&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Identity& id) {
  out << (id.exists ? "" : "missing ") << "inode " << id.inode << " links " << id.links << " owner "
      << id.owner << ":" << id.group << " mode " << std::oct << id.mode << std::dec;
  for (const auto& [name, value] : id.attributes) out << " " << name << "(" << value.size() << ")";
  return out;
}

std::map<std::string, std::string> attributes_of(const std::string& path) {
  std::map<std::string, std::string> attributes;
  std::vector<char> names(64 * 1024);
  const ssize_t size = ::llistxattr(path.c_str(), names.data(), names.size());
  for (ssize_t at = 0; at < size;) {
    const std::string name(names.data() + at);
    std::string value(64 * 1024, '\0');
    const ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    value.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    attributes[name] = value;
    at += static_cast<ssize_t>(name.size()) + 1;
  }
  return attributes;
}

Identity identity_of(const fs::path& path) {
  Identity id;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return id;
  id = {true, st.st_ino, st.st_nlink, st.st_uid, st.st_gid, st.st_mode, attributes_of(path)};
  return id;
}

// Saves the text in a child process, as kOther when asked, with the state
// folder given; true when the save was reported done.
bool save_in_child(const std::string& path, const std::string& text, bool as_other,
                   const fs::path& state) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    if (as_other && (::setgroups(0, nullptr) != 0 || ::setresgid(kOther, kOther, kOther) != 0 ||
                     ::setresuid(kOther, kOther, kOther) != 0)) {
      ::_exit(3);
    }
    files::Status why = files::Status::ok();
    auto writer = files::SafeWriter::create(path, &why);
    if (!writer) ::_exit(2);
    writer->write_text(text);
    ::_exit(writer->commit().is_ok() ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 3) << "cannot become another user";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The space a save of n bytes takes before its last step, and in that
// step: the disk is filled so that the last step finds half of what it
// needs.
std::size_t room_part_way(Way way, std::size_t n) {
  const std::size_t o = kOld.size();
  switch (way) {
    case Way::rename:
      return n / 2;
    case Way::copy_over_apart:
      return (n - o) / 2;
    case Way::copy_over:
      return n + (n - o) / 2;
    case Way::refused:
      break;
  }
  return n;
}

class SaveKeepsTheFile : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make files of other users";
    chown_or_fail(state_.path(), kOther, kOther);
  }

  // Makes the target in `folder`, readies the disk, saves, and checks the
  // outcome.
  void save_and_check(
      const fs::path& folder, bool expect_done, const std::function<void()>& ready = [] {}) {
    const Case& c = GetParam();
    chmod_or_fail(folder, 0755);
    const fs::path target = folder / "t";
    if (c.through_link) fs::create_symlink("t", folder / "l");
    c.target.make(folder);
    if (IsSkipped() || HasFatalFailure()) return;
    ready();
    const Identity before = identity_of(target);
    const std::string old_bytes = before.exists ? read_bytes(target.string()) : "";
    const std::vector<std::string> names = names_in(folder);
    const std::string path = (folder / (c.through_link ? "l" : "t")).string();

    const bool done = save_in_child(path, c.text(), c.target.as_other, state_.path());
    ASSERT_EQ(done, expect_done);
    const Identity after = identity_of(target);
    if (!done) {
      EXPECT_EQ(after, before);
      if (before.exists) {
        EXPECT_TRUE(read_bytes(target.string()) == old_bytes);
      }
      EXPECT_EQ(names_in(folder), names);
    } else {
      check_saved(before, after);
      std::vector<std::string> expected = names;
      if (!before.exists) expected.push_back("t");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names_in(folder), expected);
    }
    if (c.through_link) {
      EXPECT_TRUE(fs::is_symlink(folder / "l"));
    }
    chmod_or_fail(folder, 0755);  // so that it can be removed
    // Nothing of the save is left in the state folder either.
    EXPECT_EQ(names_in(state_.path()), std::vector<std::string>{});
  }

  void check_saved(const Identity& before, const Identity& after) {
    EXPECT_TRUE(after.exists);
    if (!before.exists) return;
    if (GetParam().way() == Way::rename) {
      EXPECT_EQ(after.links, 1u);
      Identity same = after;
      same.inode = before.inode;
      EXPECT_EQ(same, before);
    } else {
      EXPECT_EQ(after, before);
    }
  }

  TempDir dir_;
  TempDir state_;  // the user's state folder
};

TEST_P(SaveKeepsTheFile, WithRoomForIt) {
  const bool refused = GetParam().way() == Way::refused;
  save_and_check(dir_.path(), !refused);
  if (!refused && !IsSkipped()) {
    EXPECT_TRUE(read_bytes(dir_ / "t") == GetParam().bytes());
  }
}

TEST_P(SaveKeepsTheFile, OnADiskThatFillsPartWay) {
  std::string why;
  // Room for the new bytes twice over, a backup of the old ones and the
  // folders.
  const std::size_t size = GetParam().bytes().size();
  std::unique_ptr<FullDisk> disk = FullDisk::mount(&why, static_cast<int>(3 * size / 1024 + 832));
  if (!disk) GTEST_SKIP() << why;
  const fs::path folder = disk->path() / "folder";
  fs::create_directory(folder);
  chmod_or_fail(disk->path(), 0755);
  save_and_check(folder, false,
                 [&] { ASSERT_TRUE(disk->fill_leaving(room_part_way(GetParam().way(), size))); });
}

// A file mounted over the target (as containers mount their settings files)
// cannot be renamed over: the save copies over it.
TEST(SaveOverAMountedFile, WritesIntoTheMountedFile) {
  std::string why;
  std::unique_ptr<FullDisk> disk = FullDisk::mount(&why, 1024);
  if (!disk) GTEST_SKIP() << why;
  write_bytes(*disk / "mounted", kOld);
  write_bytes(*disk / "t", "under the mount");
  if (::mount((*disk / "mounted").c_str(), (*disk / "t").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot mount a file here";
  }
  EXPECT_TRUE(files::save_text_file(*disk / "t", kNewText).is_ok());
  EXPECT_TRUE(read_bytes(*disk / "mounted") == kNewBytes);
  ::umount2((*disk / "t").c_str(), MNT_DETACH);
  EXPECT_EQ(read_bytes(*disk / "t"), "under the mount");
  EXPECT_EQ(names_in(disk->path()), (std::vector<std::string>{"mounted", "t"}));
}

// True when the process holds a file that lives in memory (memfd).
bool holds_a_file_in_memory() {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", error)) {
    if (fs::read_symlink(fd.path(), error).string().starts_with("/memfd:")) return true;
  }
  return false;
}

// A copy-over into a read-only folder of more output than the bound keeps
// to a block of it in memory: the new bytes wait in the state folder, on
// disk, never in memory or in a file in memory. Peak memory is measured,
// nothing is timed.
TEST(SaveIntoAReadOnlyFolder, HoldsNoMoreThanABlockInMemory) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to save as another user";
  constexpr long kBoundKiB = 64 * 1024;
  const std::string block(64 * 1024, 'n');
  constexpr int kBlocks = 1536;  // 96 MiB
  TempDir dir;
  TempDir state;
  chown_or_fail(state.path(), kOther, kOther);
  old_file(dir.path(), 0644, kOther);
  chmod_or_fail(dir.path(), 0555);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kOther, kOther, kOther) != 0 ||
        ::setresuid(kOther, kOther, kOther) != 0) {
      ::_exit(3);
    }
    auto writer = files::SafeWriter::create(dir / "t");
    if (!writer) ::_exit(2);
    for (int i = 0; i < kBlocks; ++i) writer->write(block);
    if (holds_a_file_in_memory()) ::_exit(4);
    ::_exit(writer->commit().is_ok() ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
  chmod_or_fail(dir.path(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(usage.ru_maxrss, kBoundKiB);
  EXPECT_EQ(fs::file_size(dir / "t"), block.size() * kBlocks);
  EXPECT_EQ(names_in(state.path()), std::vector<std::string>{});
}

struct HomeCase {
  const char* name;
  mode_t tmp_mode;  // of the folder TMPDIR names, root's
  bool saved;
  const char* told;  // part of the refusal, when the save is refused
};

void PrintTo(const HomeCase& c, std::ostream* out) { *out << c.name; }

class SaveWithoutAWritableHome : public ::testing::TestWithParam<HomeCase> {};

// A user whose home is not writable (a service account, sudo -u, a
// read-only home) saves onto a file of theirs in a read-only folder: the
// copy over keeps its new bytes and its record in a private folder under
// TMPDIR, which is gone again once the save is done; where no such folder
// can be made either, the refusal says why, and nothing is touched.
TEST_P(SaveWithoutAWritableHome, KeepsItsRecordUnderTmpdirOrSaysWhyNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to save as another user";
  TempDir dir;
  TempDir home;
  TempDir tmp;
  chmod_or_fail(home.path(), 0755);
  chmod_or_fail(tmp.path(), GetParam().tmp_mode);
  old_file(dir.path(), 0644, kOther);
  chmod_or_fail(dir.path(), 0555);
  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::unsetenv("XDG_STATE_HOME");
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kOther, kOther, kOther) != 0 ||
        ::setresuid(kOther, kOther, kOther) != 0) {
      ::_exit(3);
    }
    const files::Status saved = files::save_text_file(dir / "t", kNewText);
    const std::string message = saved.message();
    (void)!::write(told[1], message.data(), message.size());
    ::_exit(saved.is_ok() ? 0 : 1);
  }
  ::close(told[1]);
  std::string message;
  char buffer[512];
  for (ssize_t got; (got = ::read(told[0], buffer, sizeof buffer)) > 0;) {
    message.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(told[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  chmod_or_fail(dir.path(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), GetParam().saved ? 0 : 1) << message;
  EXPECT_TRUE(read_bytes(dir / "t") == (GetParam().saved ? kNewBytes : kOld));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"});
  EXPECT_EQ(names_in(home.path()), std::vector<std::string>{});
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{});
  if (!GetParam().saved) {
    EXPECT_NE(message.find(GetParam().told), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Homes, SaveWithoutAWritableHome,
    ::testing::Values(HomeCase{"AndAWritableTmpdir", 01777, true, ""},
                      HomeCase{"NorAWritableTmpdir", 0755, false,
                               "Permission denied; cannot keep the record of the save: "}),
    [](const auto& test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(Targets, SaveKeepsTheFile, ::testing::ValuesIn(cases()), case_name);

}  // namespace
}  // namespace belz::testing
