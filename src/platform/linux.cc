// The Linux calls: sync_file_range, syncfs, /proc/self/status,
// /proc/self/stat, pipe2, epoll and eventfd.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/common.h"
#include "platform/platform.h"

namespace belz::platform {

namespace {

// A file system without write-back ranges (or a kernel without the call)
// only loses the hint.
int hint_result(int result) {
  if (result == 0) return 0;
  return errno == ENOSYS || errno == EINVAL || errno == ESPIPE ? 0 : errno;
}

// The controlling terminal's device number, from /proc/self/stat (its
// seventh field, after the command's name in parentheses); 0 when unknown.
dev_t controlling_terminal() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(line.substr(name_end + 1));
  std::string state;
  long parent = 0, group = 0, session = 0;
  unsigned long tty = 0;
  if (!(fields >> state >> parent >> group >> session >> tty)) return 0;
  return static_cast<dev_t>(tty);
}

// The node Linux names a terminal device by, from its major number; "" for
// another device.
std::string terminal_node_of(dev_t tty) {
  const unsigned major_number = major(tty);
  const unsigned minor_number = minor(tty);
  if (major_number >= 136 && major_number <= 143) {  // Unix 98 pseudo-terminals
    return "/dev/pts/" + std::to_string((major_number - 136) * 256 + minor_number);
  }
  if (major_number == 4 && minor_number < 64) {  // virtual consoles
    return "/dev/tty" + std::to_string(minor_number);
  }
  return "";
}

}  // namespace

bool posix_only() { return false; }

int start_write_back(int fd, std::uint64_t from, std::uint64_t length) {
  return hint_result(::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(length),
                                       SYNC_FILE_RANGE_WRITE));
}

int finish_write_back(int fd, std::uint64_t from, std::uint64_t length) {
  const unsigned flags =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  if (const int error = hint_result(
          ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(length), flags))) {
    return error;
  }
  ::posix_fadvise(fd, static_cast<off_t>(from), static_cast<off_t>(length), POSIX_FADV_DONTNEED);
  return 0;
}

bool flush_takes_file_system() { return true; }

// A FUSE file system's syncfs reaches the program that serves it only for
// virtiofs, where its fsync always does: its files are synced each alone.
bool can_flush_through(int fd) {
  struct statfs system {};
  return ::fstatfs(fd, &system) == 0 && system.f_type != FUSE_SUPER_MAGIC;
}

bool flush_through(int fd) { return ::syncfs(fd) == 0; }

// Read from the kernel where it tells, so that the process umask is not
// changed even for a moment.
mode_t process_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

int open_terminal_node() {
  const dev_t tty = controlling_terminal();
  return detail::open_if_device(terminal_node_of(tty), tty);
}

bool open_pipe(int* read_end, int* write_end) {
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  *read_end = ends[0];
  *write_end = ends[1];
  return true;
}

bool Watch::add(int fd) {
  if (added_ == Watched::kMost) {
    errno = EMFILE;
    return false;
  }
  if (joined_ < 0) {
    joined_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (joined_ < 0) return false;
    list_ = Watched(joined_);
  }
  epoll_event in{};
  in.events = EPOLLIN;
  in.data.fd = fd;
  if (::epoll_ctl(joined_, EPOLL_CTL_ADD, fd, &in) != 0) return false;
  ++added_;
  return true;
}

bool Flag::open() {
  read_end_ = write_end_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return read_end_ >= 0;
}

void Flag::raise() {
  if (raised_) return;
  const std::uint64_t one = 1;
  (void)!::write(write_end_, &one, sizeof one);
  raised_ = true;
}

void Flag::lower() {
  if (!raised_) return;
  std::uint64_t count = 0;
  (void)!::read(read_end_, &count, sizeof count);
  raised_ = false;
}

}  // namespace belz::platform
