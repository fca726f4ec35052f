#include "signals/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace belz::signals {
namespace {

constexpr std::array kEndingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

volatile std::sig_atomic_t noted = 0;
int pipe_read = -1;
int pipe_write = -1;

// A handler may run between any two instructions of the program, so a
// slot's path is complete before the slot is marked in use, and a slot is
// unmarked before its path is touched again.
struct RememberedFile {
  std::atomic<bool> in_use{false};
  char path[PATH_MAX] = {};
};
std::array<RememberedFile, 8> remembered;

void note_ending(int signal_number) {
  const int saved_errno = errno;
  if (noted == 0) noted = signal_number;
  const char byte = 0;
  [[maybe_unused]] ssize_t ignored = ::write(pipe_write, &byte, 1);
  errno = saved_errno;
}

}  // namespace

bool install() {
  if (pipe_read >= 0) return true;
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  pipe_read = ends[0];
  pipe_write = ends[1];
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = note_ending;
  // No SA_RESTART: a blocking call that a signal interrupts returns, so
  // that nothing waits on past an ending signal.
  for (int signal_number : kEndingSignals) {
    struct sigaction previous {};
    ::sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) ::sigaction(signal_number, &action, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  return true;
}

int ending_signal() { return noted; }

int ending_fd() { return pipe_read; }

Wait wait_for(int fd, short events, int also, int timeout_ms) {
  for (;;) {
    if (noted != 0) return Wait::ending;
    std::array<pollfd, 3> fds = {{{fd, events, 0}, {pipe_read, POLLIN, 0}, {also, POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Wait::ready;  // the call that follows tells why
    if (noted != 0 || fds[1].revents != 0) return Wait::ending;
    if (fds[0].revents != 0) return Wait::ready;
    if (fds[2].revents != 0) return Wait::also;
    if (ready == 0) return Wait::timeout;
  }
}

int remember_file(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= PATH_MAX) return -1;
  for (std::size_t slot = 0; slot < remembered.size(); ++slot) {
    RememberedFile& file = remembered[slot];
    if (file.in_use.load()) continue;
    std::memcpy(file.path, path, length + 1);
    file.in_use.store(true);
    return static_cast<int>(slot);
  }
  return -1;
}

void forget_file(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= remembered.size()) return;
  remembered[static_cast<std::size_t>(slot)].in_use.store(false);
}

void remove_remembered_files() {
  for (RememberedFile& file : remembered) {
    if (file.in_use.exchange(false)) ::unlink(file.path);
  }
}

}  // namespace belz::signals
