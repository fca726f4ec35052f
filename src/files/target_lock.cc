#include "files/target_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/descriptors.h"
#include "signals/signals.h"

namespace belz::files::detail {
namespace {

// flock cannot be waited for in poll: a lock held by another save is asked
// for again this often, beside the ending signal and the GiveUp.
constexpr int kLockRetryMs = 20;

// Any descriptor takes the lock: read-only where the file allows, else
// write-only (a file of mode 0200).
int open_for_lock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0 || errno != EACCES) return fd;
  return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// The path still names the file open as fd.
bool still_named(int fd, const std::string& path) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// How a wait for the lock ended: true to ask again.
bool waited(const GiveUp& give_up, const std::string& path, Status* why) {
  switch (signals::wait_for(-1, 0, give_up.watched, kLockRetryMs)) {
    case signals::Wait::ending:
      *why = Status::refused(Action::write, path, "abandoned");
      return false;
    case signals::Wait::also:
      if (give_up.asked && give_up.asked()) {
        *why = Status::refused(Action::write, path, "abandoned");
        return false;
      }
      return true;
    case signals::Wait::timeout:
      if (give_up.asked_again && give_up.asked_again()) {
        *why = Status::refused(Action::write, path, "abandoned");
        return false;
      }
      break;
    case signals::Wait::ready:
      break;
  }
  return true;
}

}  // namespace

int lock_target(const std::string& path, const std::function<void()>& waiting,
                const GiveUp& give_up, Status* why) {
  *why = Status::ok();
  bool told = false;
  for (;;) {
    const int fd = open_for_lock(path);
    if (fd < 0) {
      *why = Status::posix(Action::write, path, errno);
      return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (still_named(fd, path)) return fd;
      close_quietly(fd);
      continue;
    }
    const int refused = errno;
    close_quietly(fd);
    // NFS without lockd, or a file system that has no such locks.
    if (refused != EWOULDBLOCK) return -1;
    if (!told && waiting) waiting();
    told = true;
    if (!waited(give_up, path, why)) return -1;
  }
}

}  // namespace belz::files::detail
