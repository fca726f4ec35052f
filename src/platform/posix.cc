// The POSIX paths, for systems without the Linux calls (macOS, the BSDs),
// and for Linux when BELZ_POSIX_ONLY asks for them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __APPLE__
#include <sys/random.h>  // getentropy
#endif

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/common.h"
#include "platform/platform.h"

namespace belz::platform {

bool posix_only() { return true; }

int start_write_back(int, std::uint64_t, std::uint64_t) { return 0; }

// macOS has no posix_fadvise: there the pages stay.
int finish_write_back([[maybe_unused]] int fd, [[maybe_unused]] std::uint64_t from,
                      [[maybe_unused]] std::uint64_t length) {
#ifdef POSIX_FADV_DONTNEED
  ::posix_fadvise(fd, static_cast<off_t>(from), static_cast<off_t>(length), POSIX_FADV_DONTNEED);
#endif
  return 0;
}

bool flush_takes_file_system() { return false; }

bool can_flush_through(int) { return true; }

// macOS's fsync leaves the writes in the disk's own cache; its
// F_FULLFSYNC empties that too, as SQLite asks for it.
bool flush_through(int fd) {
#ifdef F_FULLFSYNC
  if (::fcntl(fd, F_FULLFSYNC) == 0) return true;
#endif
  return ::fsync(fd) == 0;
}

// No system call reads the mask without setting it; the program sets it
// back at once, before any file of its own is made.
mode_t process_umask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

int open_terminal_node() { return detail::open_by_standard_descriptors(); }

// No unnamed files: the files room makes named ones, which it journals and
// removes.
int open_unnamed_file(const std::string&) {
  errno = EOPNOTSUPP;
  return -1;
}

bool name_unnamed_file(int, const std::string&) {
  errno = EOPNOTSUPP;
  return false;
}

// POSIX's rename always replaces: the files room links and unlinks.
bool rename_no_replace(const std::string&, const std::string&) {
  errno = ENOSYS;
  return false;
}

// Neither the boot nor the pid namespace is told: a process that may still
// run then counts as running.
std::string boot_id() { return {}; }
std::string pid_namespace() { return {}; }
std::optional<std::string> process_start(pid_t) { return std::nullopt; }

unsigned processors_in_affinity() { return 0; }

// glibc and FreeBSD name any thread, macOS only the calling one.
void name_thread(pthread_t thread, const char* name) {
#ifdef __APPLE__
  if (::pthread_equal(thread, ::pthread_self()) != 0) ::pthread_setname_np(name);
#else
  ::pthread_setname_np(thread, name);
#endif
}

void advise_sequential([[maybe_unused]] int fd) {
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

// getentropy, which macOS, the BSDs and newer POSIX have, gives at most
// 256 bytes a call.
bool random_bytes(char* bytes, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const std::size_t part = std::min<std::size_t>(count - done, 256);
    if (::getentropy(bytes + done, part) != 0) return false;
    done += part;
  }
  return true;
}

// pipe2 is not everywhere (macOS): the flags are set at once after, before
// the program starts any other program.
bool open_pipe(int* read_end, int* write_end) {
  int ends[2];
  if (::pipe(ends) != 0) return false;
  for (int end : ends) {
    const int status = ::fcntl(end, F_GETFL);
    if (status < 0 || ::fcntl(end, F_SETFL, status | O_NONBLOCK) != 0 ||
        ::fcntl(end, F_SETFD, FD_CLOEXEC) != 0) {
      const int error = errno;
      ::close(ends[0]);
      ::close(ends[1]);
      errno = error;
      return false;
    }
  }
  *read_end = ends[0];
  *write_end = ends[1];
  return true;
}

bool Watch::add(int fd) {
  if (added_ == Watched::kMost) {
    errno = EMFILE;
    return false;
  }
  list_.fds[added_++] = fd;
  return true;
}

bool Flag::open() { return open_pipe(&read_end_, &write_end_); }

// One byte stands for the flag: raise and lower keep to the one.
void Flag::raise() {
  if (raised_) return;
  (void)!::write(write_end_, "r", 1);
  raised_ = true;
}

void Flag::lower() {
  if (!raised_) return;
  char byte = 0;
  (void)!::read(read_end_, &byte, 1);
  raised_ = false;
}

}  // namespace belz::platform
