// What only some systems have, behind one seam: the Linux calls the program
// uses where they are (a range of a file's write-back, the flush of a whole
// file system, the process's umask read without changing it, the
// controlling terminal's own device node, descriptors joined into one for
// a wait, a descriptor readable while a flag is raised, unnamed files, a
// rename that never replaces, what tells one process from every other),
// and the POSIX paths that stand in for them on macOS and the BSDs. Which
// is built is chosen at build time by what the system has (a configure
// check); BELZ_POSIX_ONLY builds the POSIX paths on Linux too, so that they
// are built and tested there. The lowest room: it uses no other.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace belz::platform {

// Whether the POSIX paths are the ones built.
bool posix_only();

// Starts writing a range of a file back to the disk without waiting; 0, or
// the errno of a write error found. A system without ranged write-back
// starts nothing (the final fsync writes everything).
int start_write_back(int fd, std::uint64_t from, std::uint64_t length);

// Waits until a range of a file is on the disk; 0, or the errno of a write
// error of the range, which is taken (fsync would not report it again). A
// system without ranged write-back waits for nothing here and gives 0.
// Either way the range's pages are then let go of the page cache: a save
// does not read them again.
int finish_write_back(int fd, std::uint64_t from, std::uint64_t length);

// Whether flush_through(fd) flushes the whole file system that fd is on,
// so that one call puts many files' writes on the disk (syncfs on Linux),
// or only fd's own file (fsync elsewhere).
bool flush_takes_file_system();

// Whether flush_through(fd) can be trusted with fd's file: not on a FUSE
// file system but virtiofs, whose syncfs does not reach the program that
// serves it.
bool can_flush_through(int fd);

// Flushes what flush_takes_file_system() says, through fd, and waits for
// it to be on the disk; false when it failed.
bool flush_through(int fd);

// The process's file mode creation mask, read without changing it where
// the system tells it; elsewhere set and put back at once.
mode_t process_umask();

// A new descriptor on the controlling terminal's own device node (its
// /dev/pts/N or /dev/ttyN rather than /dev/tty, which is one inode for
// every terminal), opened O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// -1 when that node cannot be found.
int open_terminal_node();

// A new file without a name in the folder ("" for the current one),
// opened for reading and writing with mode 0600: a kill leaves nothing of
// it. -1 with errno set; EOPNOTSUPP where the system or the file system
// has no such files, or no way to name one later (Linux without /proc).
int open_unnamed_file(const std::string& folder);

// Gives the unnamed file of fd the name path, in one step that fails where
// a file has that name; false with errno set (EEXIST then, EOPNOTSUPP
// where there are no unnamed files).
bool name_unnamed_file(int fd, const std::string& path);

// Moves the file `from` to `to` in one step that fails where a file has
// the name `to`; false with errno set (EEXIST then, ENOSYS where the system
// or the file system has no such step).
bool rename_no_replace(const std::string& from, const std::string& to);

// What tells one process from every other beyond its id, where the system
// tells it (Linux, from /proc): the boot of the running kernel and the pid
// namespace of this process; "" where it does not.
std::string boot_id();
std::string pid_namespace();
// The moment the process of that id started, as the system counts it;
// nullopt where the system does not tell, "" when no process of that id
// runs (a zombie runs no more).
std::optional<std::string> process_start(pid_t pid);

// Fills the bytes with random ones from the system, without waiting for
// its pool to fill at boot; false when it gives none.
bool random_bytes(char* bytes, std::size_t count);

// The folders whose entries name the process's own descriptors, each with
// its slash: /dev/fd/ everywhere, and Linux's /proc/self/fd/ on Linux
// whichever paths are built, as it is a name there, not a call.
std::span<const std::string_view> descriptor_folders();

// How many processors the process may run on, where the system tells
// (Linux's affinity mask); 0 where it does not.
unsigned processors_in_affinity();

// Gives a thread the name that ps and debuggers show (15 characters at
// most are kept); macOS names only the calling thread, so each thread
// should also name itself.
void name_thread(pthread_t thread, const char* name);

// Tells the system that the file of fd will be read from start to end, so
// that it reads ahead further; nothing where it cannot be told (macOS).
void advise_sequential(int fd);

// A pipe whose two ends are non-blocking and closed on exec; false (errno
// set) when none can be made.
bool open_pipe(int* read_end, int* write_end);

// Descriptors that a wait watches as one: any of them readable ends it.
// Where the system joins descriptors into one (Linux's epoll), the first
// slot holds that one; elsewhere the slots hold the descriptors themselves,
// which the wait polls together. -1 marks a slot unused.
struct Watched {
  static constexpr std::size_t kMost = 3;
  std::array<int, kMost> fds{-1, -1, -1};

  Watched() = default;
  explicit Watched(int fd) : fds{fd, -1, -1} {}
  bool empty() const { return fds[0] < 0; }
};

// Joins descriptors, each watched for input, into a Watched.
class Watch {
 public:
  Watch() = default;
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // false (errno set) when fd cannot be watched, or Watched::kMost are
  // watched already.
  bool add(int fd);
  Watched watched() const;

 private:
  int joined_ = -1;  // the epoll descriptor, where there is one
  Watched list_;
  std::size_t added_ = 0;
};

// A descriptor readable exactly while the flag is raised, for a state that
// a wait must see beside the descriptors it polls: an eventfd on Linux, a
// pipe elsewhere.
class Flag {
 public:
  Flag() = default;
  ~Flag();
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

  // false (errno set) when the descriptor cannot be made.
  bool open();
  void raise();
  void lower();
  int fd() const { return read_end_; }

 private:
  int read_end_ = -1;
  int write_end_ = -1;  // the same as read_end_ for an eventfd
  bool raised_ = false;
};

}  // namespace belz::platform
