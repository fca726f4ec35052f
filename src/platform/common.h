// What both paths of the platform room share. Private to the room.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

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

}  // namespace belz::platform::detail
