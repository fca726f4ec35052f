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

// Every signal whose default action ends the process, but for the crash
// signals, SIGPIPE and SIGXFSZ, which have their own handling, and SIGKILL,
// which cannot be caught. The real-time signals are added at install().
// Linux's own (SIGPWR, SIGSTKFLT) and SIGIO, whose default ends the process
// on Linux but is ignored on the BSDs and macOS, only where they are;
// SIGEMT, which the BSDs and macOS have, there.
constexpr std::array kEndingSignals = {
    SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,
    SIGALRM, SIGVTALRM, SIGXCPU, SIGPROF, SIGSYS,  SIGTRAP,
#ifdef SIGSTKFLT
    SIGPWR,  SIGSTKFLT, SIGIO,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::array kStopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};

volatile std::sig_atomic_t noted = 0;
bool pipe_ignored_at_start = false;
int pipe_read = -1;
int pipe_write = -1;
int events_read = -1;
int events_write = -1;
std::atomic<unsigned> noted_events{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "noted from signal handlers");

std::atomic<void (*)()> give_back_hook{nullptr};
std::atomic<void (*)()> stop_hook{nullptr};
std::atomic<void (*)()> resume_hook{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "read from signal handlers");

// A handler may run between any two instructions of the program, so a
// slot's path is complete before the slot is marked in use, and a slot is
// unmarked before its path is touched again.
struct RememberedFile {
  std::atomic<bool> in_use{false};
  char path[PATH_MAX] = {};
};
std::array<RememberedFile, kRememberedFiles> remembered;

void call(const std::atomic<void (*)()>& hook) {
  if (void (*function)() = hook.load(); function != nullptr) function();
}

void wake(int fd) {
  const char byte = 0;
  [[maybe_unused]] ssize_t ignored = ::write(fd, &byte, 1);
}

// Gives everything back that no destructor will, then ends the process by
// the signal with its default action.
void end_now(int signal_number) {
  call(give_back_hook);
  remove_remembered_files();
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_DFL;
  ::sigaction(signal_number, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
}

void note_ending(int signal_number) {
  const int saved_errno = errno;
  if (noted != 0) end_now(signal_number);  // the first one was not acted on
  noted = signal_number;
  wake(pipe_write);
  errno = saved_errno;
}

void end_by_crash(int signal_number) { end_now(signal_number); }

void note_event(unsigned what) {
  const int saved_errno = errno;
  noted_events.fetch_or(what);
  wake(events_write);
  errno = saved_errno;
}

void note_resize(int) { note_event(event::kResized); }
void note_continue(int) { note_event(event::kContinued); }

// Stops by the same signal with its default action, the terminal given back
// for the time of the stop. The signal is blocked while its handler runs,
// so it is raised first and then let through.
void stop_for_job_control(int signal_number) {
  const int saved_errno = errno;
  call(stop_hook);
  struct sigaction stopping {};
  struct sigaction mine {};
  sigemptyset(&stopping.sa_mask);
  stopping.sa_handler = SIG_DFL;
  ::sigaction(signal_number, &stopping, &mine);
  ::raise(signal_number);
  sigset_t only;
  sigset_t before;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only, &before);  // stops here until continued
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(signal_number, &mine, nullptr);
  call(resume_hook);
  note_event(event::kContinued);
  errno = saved_errno;
}

bool ignored_at_start(int signal_number) {
  struct sigaction previous {};
  ::sigaction(signal_number, nullptr, &previous);
  return previous.sa_handler == SIG_IGN;
}

void handle(int signal_number, void (*handler)(int), int flags, const sigset_t& mask) {
  struct sigaction action {};
  action.sa_mask = mask;
  action.sa_handler = handler;
  action.sa_flags = flags;
  ::sigaction(signal_number, &action, nullptr);
}

void install_ending_handlers() {
  sigset_t mask;
  sigemptyset(&mask);
  // No SA_RESTART: a blocking call that an ending signal interrupts
  // returns, so that nothing waits on past it.
  auto note = [&](int signal_number) {
    if (!ignored_at_start(signal_number)) handle(signal_number, note_ending, 0, mask);
  };
  for (int signal_number : kEndingSignals) note(signal_number);
#ifdef SIGRTMIN  // not on macOS
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    note(signal_number);
  }
#endif
  for (int signal_number : kCrashSignals) {
    handle(signal_number, end_by_crash, static_cast<int>(SA_RESETHAND | SA_NODEFER), mask);
  }
}

// The job-control handlers run one at a time and hold back SIGCONT, so that
// a stop is complete, the terminal taken again, before the continue is
// noted.
void install_job_control_handlers() {
  sigset_t mask;
  sigemptyset(&mask);
  for (int signal_number : kStopSignals) sigaddset(&mask, signal_number);
  sigaddset(&mask, SIGCONT);
  sigaddset(&mask, SIGWINCH);
  for (int signal_number : kStopSignals) {
    if (!ignored_at_start(signal_number)) {
      handle(signal_number, stop_for_job_control, SA_RESTART, mask);
    }
  }
  handle(SIGCONT, note_continue, SA_RESTART, mask);
  handle(SIGWINCH, note_resize, SA_RESTART, mask);
}

}  // namespace

sigset_t helper_thread_mask() {
  sigset_t mask;
  sigfillset(&mask);
  for (int signal_number : kCrashSignals) sigdelset(&mask, signal_number);
  return mask;
}

bool install() {
  if (pipe_read >= 0) return true;
  if (!platform::open_pipe(&events_read, &events_write)) return false;
  if (!platform::open_pipe(&pipe_read, &pipe_write)) return false;
  install_ending_handlers();
  install_job_control_handlers();
  pipe_ignored_at_start = ignored_at_start(SIGPIPE);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  return true;
}

void end_on_broken_pipe() {
  sigset_t mask;
  sigemptyset(&mask);
  if (!pipe_ignored_at_start) handle(SIGPIPE, note_ending, 0, mask);
}

int ending_signal() { return noted; }

int ending_fd() { return pipe_read; }

Wait wait_for(int fd, short events, const platform::Watched& also, int timeout_ms) {
  for (;;) {
    if (noted != 0) return Wait::ending;
    std::array<pollfd, 2 + platform::Watched::kMost> fds{};
    fds[0] = {fd, events, 0};
    fds[1] = {pipe_read, POLLIN, 0};
    for (std::size_t i = 0; i < also.fds.size(); ++i) fds[2 + i] = {also.fds[i], POLLIN, 0};
    const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Wait::ready;  // the call that follows tells why
    if (noted != 0 || fds[1].revents != 0) return Wait::ending;
    if (fds[0].revents != 0) return Wait::ready;
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents != 0) return Wait::also;
    }
    if (ready == 0) return Wait::timeout;
  }
}

Written write_all(int fd, std::string_view bytes, AtEnding at_ending) {
  Written written;
  while (written.done < bytes.size()) {
    const bool stop = at_ending == AtEnding::stop;
    if (stop && noted != 0) {
      written.error = EINTR;
      return written;
    }
    const ssize_t put = ::write(fd, bytes.data() + written.done, bytes.size() - written.done);
    if (put > 0) {
      written.done += static_cast<std::size_t>(put);
    } else if (put == 0) {
      return written;
    } else if (stop && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (wait_for(fd, POLLOUT) == Wait::ending) written.error = EINTR;
      if (written.error != 0) return written;
    } else if (errno != EINTR) {
      written.error = errno;
      return written;
    }
  }
  return written;
}

void set_terminal_hooks(const TerminalHooks& hooks) {
  give_back_hook.store(hooks.give_back);
  stop_hook.store(hooks.stop);
  resume_hook.store(hooks.resume);
}

int events_fd() { return events_read; }

unsigned take_events() {
  char drain[64];
  while (::read(events_read, drain, sizeof drain) > 0) {
  }
  return noted_events.exchange(0);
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
