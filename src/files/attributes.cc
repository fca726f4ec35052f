#include "files/attributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace belz::files::detail {
namespace {

// How often a list or value that grew between asking its size and reading
// it is asked again.
constexpr int kGrowthAttempts = 5;

// The names of a file's extended attributes; false with errno on failure.
// A file system without them has none.
bool attribute_names(const char* path, int fd, std::vector<std::string>* names) {
  names->clear();
  for (int attempt = 0; attempt < kGrowthAttempts; ++attempt) {
    ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::listxattr(path, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::vector<char> list(static_cast<std::size_t>(size));
    size = fd >= 0 ? ::flistxattr(fd, list.data(), list.size())
                   : ::listxattr(path, list.data(), list.size());
    if (size < 0 && errno == ERANGE) continue;  // grew in between
    if (size < 0) return false;
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
      names->emplace_back(list.data() + at);
      at += names->back().size() + 1;
    }
    return true;
  }
  errno = ERANGE;
  return false;
}

bool attribute_value(const char* path, const std::string& name, std::string* value) {
  for (int attempt = 0; attempt < kGrowthAttempts; ++attempt) {
    ssize_t size = ::getxattr(path, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value->assign(static_cast<std::size_t>(size), '\0');
    size = ::getxattr(path, name.c_str(), value->data(), value->size());
    if (size < 0 && errno == ERANGE) continue;
    if (size < 0) return false;
    value->resize(static_cast<std::size_t>(size));
    return true;
  }
  errno = ERANGE;
  return false;
}

// Makes the extended attributes of the file at `from` (its ACLs, security
// labels, user attributes) the only ones of the file open as `to`. False
// when any of them cannot be read, set or removed.
bool copy_attributes(const std::string& from, int to) {
  std::vector<std::string> wanted, present;
  if (!attribute_names(from.c_str(), -1, &wanted) || !attribute_names(nullptr, to, &present)) {
    return false;
  }
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) continue;
    if (::fremovexattr(to, name.c_str()) != 0) return false;
  }
  std::string value;
  for (const std::string& name : wanted) {
    if (!attribute_value(from.c_str(), name, &value)) return false;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

}  // namespace

mode_t new_file_mode() { return static_cast<mode_t>(0666 & ~platform::process_umask()); }

// Owner first, since a change of owner clears the set-user-ID bits the
// mode may hold, then the mode, then the extended attributes (an ACL there
// sets the mode's group bits as the old file has them).
bool take_over_identity(int fd, const std::string& from, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  return ::fchmod(fd, old.st_mode & 07777) == 0 && copy_attributes(from, fd);
}

}  // namespace belz::files::detail
