// The Linux calls: sync_file_range, syncfs, /proc (a process's umask,
// terminal, start, pid namespace; the boot id; a descriptor's file), pipe2,
// epoll, eventfd, O_TMPFILE and renameat2.
#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// The first line of a file of /proc, or "".
std::string first_line(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool proc_mounted() { return ::access("/proc/self/stat", R_OK) == 0; }

// Field 22 of /proc/PID/stat, after the name in parentheses (which may hold
// spaces and parentheses itself), and only while the process has not
// ended ("Z", a zombie, runs no more).
std::optional<std::string> start_in_proc(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return "";
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return "";
  std::istringstream fields(line.substr(name_end + 1));
  std::string field;
  std::string state;
  fields >> state;
  if (state == "Z") return "";
  // The state is field 3; the start is field 22.
  for (int at = 4; at <= 22 && fields >> field; ++at) {
  }
  if (field.empty()) return std::nullopt;
  return field;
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

// Without /proc mounted, the POSIX way.
int open_terminal_node() {
  const dev_t tty = controlling_terminal();
  if (tty == 0) return detail::open_by_standard_descriptors();
  return detail::open_if_device(terminal_node_of(tty), tty);
}

// An unnamed file is given its name through /proc; without /proc mounted
// only a privileged process could, so none is made.
int open_unnamed_file(const std::string& folder) {
  if (::access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const int fd =
      ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These too say that the file system (or kernel) lacks unnamed files.
  if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
  return fd;
}

bool name_unnamed_file(int fd, const std::string& path) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  int linked = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
  // Without /proc, a privileged process may still name it directly.
  if (linked != 0 && errno != EEXIST) {
    linked = ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
  }
  return linked == 0;
}

bool rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only this says that the file system lacks the flag.
  if (errno == EINVAL) errno = ENOSYS;
  return false;
}

std::string boot_id() { return first_line("/proc/sys/kernel/random/boot_id"); }

// "pid:[4026531836]": the namespace's own number.
std::string pid_namespace() {
  char link[64] = {};
  const ssize_t got = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
  return got > 0 ? std::string(link, static_cast<std::size_t>(got)) : std::string();
}

std::optional<std::string> process_start(pid_t pid) {
  if (!proc_mounted()) return std::nullopt;
  return start_in_proc(pid);
}

// The affinity mask of the calling thread, which the process's threads
// share unless one changed its own: a set large enough for the machine's
// processors, grown while the system says it is too small.
unsigned processors_in_affinity() {
  for (int size = CPU_SETSIZE; size <= (1 << 20); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<unsigned>(size));
    if (set == nullptr) return 0;
    const std::size_t bytes = CPU_ALLOC_SIZE(static_cast<unsigned>(size));
    const bool told = ::sched_getaffinity(0, bytes, set) == 0;
    const int count = told ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (told) return static_cast<unsigned>(count);
    if (errno != EINVAL) return 0;
  }
  return 0;
}

void name_thread(pthread_t thread, const char* name) { ::pthread_setname_np(thread, name); }

void advise_sequential(int fd) { ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

bool random_bytes(char* bytes, std::size_t count) {
  return ::getrandom(bytes, count, GRND_NONBLOCK) == static_cast<ssize_t>(count);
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
