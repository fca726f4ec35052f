// Outputs through symbolic links in a folder shared by all, as /tmp is
// (sticky and writable by everyone): the program follows a link itself to
// replace the file it names, so it keeps the kernel's protected_symlinks
// rule itself, for -f and -O alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/program_run.h"
#include "support/other_users.h"
#include "support/test_support.h"

namespace belz::testing {
namespace {

// "Hi\n" under the key "Z".
const std::string kHi = "Hi\n";
const std::string kHiPairs = "vd30P0";
const std::string kNotFollowed =
    ": cannot write: is a symbolic link another user made in a shared folder; not followed\n";

class SharedFolderLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<uid_t> other = spare_user();
    if (!other) GTEST_SKIP() << "only root can make another user's link";
    other_ = *other;
    write_bytes(dir_ / "hi.txt", kHi);
    write_bytes(dir_ / "hi.enc", kHiPairs);
    write_bytes(dir_ / "victim", "old");
    make_shared_folder(dir_.path() / "shared", ::geteuid());
  }
  ProgramResult belzanthor(const std::vector<std::string>& args) {
    return run_program(args, "", dir_.path());
  }
  TempDir dir_;
  uid_t other_ = 0;
};

TEST_F(SharedFolderLinks, AnotherUsersLinkIsNotFollowedEvenWithForce) {
  make_link_of(dir_.path() / "victim", dir_.path() / "shared/planted", other_);
  make_link_of(dir_.path() / "victim", dir_.path() / "shared/hi", other_);
  const ProgramResult named =
      belzanthor({"encrypt", "-f", "-k", "Z", "-o", "shared/planted", "hi.txt"});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.err, "belzanthor: shared/planted" + kNotFollowed);
  const ProgramResult batch = belzanthor({"decrypt", "-f", "-k", "Z", "-O", "shared", "hi.enc"});
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(batch.err, "belzanthor: shared/hi" + kNotFollowed);
  EXPECT_EQ(read_bytes(dir_ / "victim"), "old");
  EXPECT_EQ(names_in(dir_.path() / "shared"), (std::vector<std::string>{"hi", "planted"}));
}

// Without -f such a link to nothing is a name taken, whoever made it; with
// -f it is another user's link.
TEST_F(SharedFolderLinks, AnotherUsersLinkToNothingIsNotFollowed) {
  make_link_of(dir_.path() / "made-by-the-save", dir_.path() / "shared/planted", other_);
  const ProgramResult plain = belzanthor({"encrypt", "-k", "Z", "-o", "shared/planted", "hi.txt"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err,
            "belzanthor: shared/planted: already exists; not overwritten (-f overwrites it)\n");
  const ProgramResult forced =
      belzanthor({"encrypt", "-f", "-k", "Z", "-o", "shared/planted", "hi.txt"});
  EXPECT_EQ(forced.status, 1);
  EXPECT_EQ(forced.err, "belzanthor: shared/planted" + kNotFollowed);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "made-by-the-save"));
}

TEST_F(SharedFolderLinks, TheCallersOwnLinkIsFollowed) {
  make_link_of(dir_.path() / "victim", dir_.path() / "shared/mine", ::geteuid());
  const ProgramResult run = belzanthor({"encrypt", "-f", "-k", "Z", "-o", "shared/mine", "hi.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_bytes(dir_ / "victim"), kHiPairs);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "shared/mine"));
}

}  // namespace
}  // namespace belz::testing
