// Files of other users, for the tests of what the program does with them:
// only root can give a file to another user, so without root there are
// none.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace belz::testing {

// A user id that no account of the machine has; nullopt when the tests do
// not run as root and so cannot make files of other users.
std::optional<uid_t> spare_user();

// A folder as /tmp is: sticky and writable by all (1777), of that owner.
void make_shared_folder(const std::filesystem::path& folder, uid_t owner);

// A symbolic link at `link` to `target`, of that owner.
void make_link_of(const std::filesystem::path& target, const std::filesystem::path& link,
                  uid_t owner);

}  // namespace belz::testing
