// What both paths of the platform room share. Private to the room.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string>

namespace belz::platform::detail {

// The node at `path` opened as open_terminal_node() gives it, when it is
// still the device `device` (a name can be reused between the look-up and
// the open); -1 otherwise.
inline int open_if_device(const std::string& path, dev_t device) {
  struct stat status {};
  if (path.empty() || ::stat(path.c_str(), &status) != 0 || status.st_rdev != device) return -1;
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// The node of the first standard descriptor that is the session's
// controlling terminal, by ttyname_r: POSIX has no call that names the
// controlling terminal itself, /dev/tty being its alias.
inline int open_by_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::isatty(fd) == 0 || ::tcgetsid(fd) != ::getsid(0)) continue;
    std::array<char, PATH_MAX> name{};
    struct stat status {};
    if (::ttyname_r(fd, name.data(), name.size()) != 0 || ::fstat(fd, &status) != 0) continue;
    const int node = open_if_device(name.data(), status.st_rdev);
    if (node >= 0) return node;
  }
  return -1;
}

}  // namespace belz::platform::detail
