/*
 * Sets up what another user owns by creating it as the calling user and then changing the owner,
 * which needs root.
 */
#include "support/other_users.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belz::testing {

std::optional<uid_t> spare_user() {
  if (::geteuid() != 0) return std::nullopt;
  for (uid_t uid = 54321; uid < 60000; ++uid) {
    if (::getpwuid(uid) == nullptr) return uid;
  }
  return std::nullopt;
}

void make_shared_folder(const std::filesystem::path& folder, uid_t owner) {
  std::filesystem::create_directory(folder);
  // chown first: it clears the sticky bit on some systems.
  ASSERT_EQ(::chown(folder.c_str(), owner, static_cast<gid_t>(-1)), 0) << folder;
  // A chmod after the fact gives exactly 1777, whereas a mode given at creation would be cut by
  // the umask.
  ASSERT_EQ(::chmod(folder.c_str(), 01777), 0) << folder;
}

void make_link_of(const std::filesystem::path& target, const std::filesystem::path& link,
                  uid_t owner) {
  std::filesystem::create_symlink(target, link);
  // lchown changes the link itself; chown would follow it to the target.
  ASSERT_EQ(::lchown(link.c_str(), owner, static_cast<gid_t>(-1)), 0) << link;
}

}  // namespace belz::testing
