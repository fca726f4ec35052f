#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/decoder.h"
#include "console/render.h"

namespace belz::console {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultEscDelayMs = 40;
constexpr int kMaxEscDelayMs = 10000;

// Alternate screen on, auto-wrap off (a glyph in the last cell of the last
// row must not scroll).
constexpr std::string_view kTakeOver = "\x1b[?1049h\x1b[?7l";
// Plain attributes, cursor shown, auto-wrap on, main screen back.
constexpr std::string_view kGiveBack = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

constexpr std::array kEndSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What the signal handlers reach. Signal handlers cannot be handed an
// object, so this is the one open terminal of the process; open() refuses a
// second.
struct SignalShared {
  int terminal_fd = -1;
  termios saved{};
  std::atomic<bool> taken_over{false};
  volatile std::sig_atomic_t end_signal = 0;
  volatile std::sig_atomic_t resized = 0;
  int wake_read = -1;
  int wake_write = -1;
  // The handler the end signals had before, when it was a function: the
  // process's own signal room, whose waits (those of the file helpers) must
  // hear of the signal too.
  void (*chained_end)(int) = nullptr;
};
static_assert(std::atomic<bool>::is_always_lock_free, "restoring from a signal handler");
SignalShared shared;

// write(2) until done or failing; safe in a signal handler.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno == EAGAIN) {
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, -1);
      continue;
    }
    if (done <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

// The one way back; safe in a signal handler, and does its work once.
void restore_terminal() {
  if (!shared.taken_over.exchange(false)) return;
  write_all(STDOUT_FILENO, kGiveBack);
  ::tcsetattr(shared.terminal_fd, TCSANOW, &shared.saved);
}

void wake_up() {
  int saved_errno = errno;
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = ::write(shared.wake_write, &byte, 1);
  errno = saved_errno;
}

void note_end_signal(int signal_number) {
  if (shared.end_signal == 0) shared.end_signal = signal_number;
  wake_up();
  if (shared.chained_end != nullptr) shared.chained_end(signal_number);
}

void note_resize(int) {
  shared.resized = 1;
  wake_up();
}

void restore_and_crash(int signal_number) {
  restore_terminal();
  std::raise(signal_number);  // the handler was reset: this ends the program
}

termios raw_mode(termios mode) {
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

int esc_delay_ms() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return kDefaultEscDelayMs;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > kMaxEscDelayMs) return kDefaultEscDelayMs;
  return static_cast<int>(value);
}

int milliseconds_until(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

class PosixTerminal final : public TerminalBackend {
 public:
  PosixTerminal() = default;
  ~PosixTerminal() override;

  bool start(std::string* error);
  void restore() override { restore_terminal(); }

  void present(const Screen& screen) override;
  unsigned char read_code() override;
  int key_fd() const override { return STDIN_FILENO; }
  bool code_waiting(bool block) override;
  void sleep_ms(int milliseconds) override;
  std::int64_t now_ms() override;

 private:
  enum class Ready { input, timeout };

  void install_handlers();
  void remove_handlers();
  void draw();
  void send(const std::string& bytes);
  void measure();
  void handle_events();
  Ready wait(int timeout_ms, bool for_input);
  unsigned char read_byte();
  bool decode(bool block);
  [[noreturn]] void gone();

  KeyDecoder decoder_;
  Renderer renderer_;
  Screen last_;
  bool presented_ = false;
  bool small_ = false;
  bool notice_shown_ = false;
  int width_ = kColumns;
  int height_ = kRows;
  int esc_delay_ms_ = kDefaultEscDelayMs;
  Clock::time_point last_byte_{};
  bool closed_ = false;
  std::array<struct sigaction, kEndSignals.size()> previous_end_{};
  std::array<struct sigaction, kCrashSignals.size()> previous_crash_{};
  struct sigaction previous_winch_ {};
  struct sigaction previous_pipe_ {};
  bool handlers_installed_ = false;
};

bool PosixTerminal::start(std::string* error) {
  int wake[2];
  if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    *error = std::string("cannot set up the terminal: ") + std::strerror(errno);
    return false;
  }
  shared.wake_read = wake[0];
  shared.wake_write = wake[1];
  shared.end_signal = 0;
  shared.resized = 0;
  shared.terminal_fd = STDIN_FILENO;
  if (::tcgetattr(STDIN_FILENO, &shared.saved) != 0) {
    *error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  esc_delay_ms_ = esc_delay_ms();
  shared.taken_over = true;
  install_handlers();
  termios raw = raw_mode(shared.saved);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    shared.taken_over = false;
    *error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  write_all(STDOUT_FILENO, kTakeOver);
  measure();
  return true;
}

PosixTerminal::~PosixTerminal() {
  restore_terminal();
  remove_handlers();
  for (int* fd : {&shared.wake_read, &shared.wake_write}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void PosixTerminal::install_handlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = note_end_signal;
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
    ::sigaction(kEndSignals[i], nullptr, &previous_end_[i]);
    const auto before = previous_end_[i].sa_handler;
    if ((previous_end_[i].sa_flags & SA_SIGINFO) == 0 && before != SIG_IGN && before != SIG_DFL) {
      shared.chained_end = before;
    }
    if (before != SIG_IGN) ::sigaction(kEndSignals[i], &action, nullptr);
  }
  action.sa_handler = note_resize;
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &previous_winch_);
  action.sa_handler = restore_and_crash;
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    ::sigaction(kCrashSignals[i], &action, &previous_crash_[i]);
  }
  action.sa_handler = SIG_IGN;
  action.sa_flags = 0;
  ::sigaction(SIGPIPE, &action, &previous_pipe_);
  handlers_installed_ = true;
}

void PosixTerminal::remove_handlers() {
  if (!handlers_installed_) return;
  handlers_installed_ = false;
  shared.chained_end = nullptr;
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
    ::sigaction(kEndSignals[i], &previous_end_[i], nullptr);
  }
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    ::sigaction(kCrashSignals[i], &previous_crash_[i], nullptr);
  }
  ::sigaction(SIGWINCH, &previous_winch_, nullptr);
  ::sigaction(SIGPIPE, &previous_pipe_, nullptr);
}

// A terminal that reports no size (0x0) is taken to be big enough.
void PosixTerminal::measure() {
  winsize size{};
  bool known = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
  width_ = known ? size.ws_col : kColumns;
  height_ = known ? size.ws_row : kRows;
  small_ = width_ < kColumns || height_ < kRows;
  notice_shown_ = false;
  renderer_.invalidate();
}

void PosixTerminal::present(const Screen& screen) {
  last_ = screen;
  presented_ = true;
  draw();
}

void PosixTerminal::draw() {
  if (!presented_ || closed_) return;
  if (!small_) {
    send(renderer_.frame(last_));
  } else if (!notice_shown_) {
    send(renderer_.small_notice(width_, height_));
    notice_shown_ = true;
  }
}

// One write per frame. A terminal that no longer takes output is gone; the
// next wait reports it.
void PosixTerminal::send(const std::string& bytes) {
  if (!bytes.empty() && !write_all(STDOUT_FILENO, bytes)) closed_ = true;
}

[[noreturn]] void PosixTerminal::gone() {
  closed_ = true;
  throw TerminalClosed(0);
}

// Takes in what the signal handlers noted: an end signal ends the program,
// a resize draws the screen afresh at the new size.
void PosixTerminal::handle_events() {
  char drain[64];
  while (::read(shared.wake_read, drain, sizeof drain) > 0) {
  }
  if (shared.end_signal != 0) throw TerminalClosed(shared.end_signal);
  if (shared.resized != 0) {
    shared.resized = 0;
    measure();
    draw();
  }
}

// Waits until the terminal has input (when asked for) or the time is up
// (-1: no limit), taking in signals and resizes on the way. A hang-up or
// error on the terminal throws TerminalClosed.
PosixTerminal::Ready PosixTerminal::wait(int timeout_ms, bool for_input) {
  if (closed_) gone();
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int left = timeout_ms < 0 ? -1 : milliseconds_until(deadline);
    std::array<pollfd, 2> fds = {{{STDIN_FILENO, static_cast<short>(for_input ? POLLIN : 0), 0},
                                  {shared.wake_read, POLLIN, 0}}};
    int ready = ::poll(fds.data(), fds.size(), left);
    if (ready < 0) {
      if (errno == EINTR) continue;
      gone();
    }
    if (fds[1].revents != 0) {
      handle_events();
      if (closed_) gone();
      continue;
    }
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) gone();
    if ((fds[0].revents & POLLIN) != 0) return Ready::input;
    if (ready == 0) return Ready::timeout;
  }
}

unsigned char PosixTerminal::read_byte() {
  for (;;) {
    unsigned char byte;
    ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    gone();  // end of file, EIO: the terminal is no more
  }
}

// Feeds the decoder until it has a code. Bytes are read one at a time so
// that keys typed ahead of need stay in the terminal. Without block, false
// at once when no code is complete.
bool PosixTerminal::decode(bool block) {
  while (!decoder_.has_code()) {
    int timeout_ms = block ? -1 : 0;
    if (decoder_.partial()) {
      int left = milliseconds_until(last_byte_ + std::chrono::milliseconds(esc_delay_ms_));
      if (left == 0) {
        decoder_.timeout();
        continue;
      }
      if (block) timeout_ms = left;
    }
    if (wait(timeout_ms, true) == Ready::timeout) {
      if (!block) return false;
      continue;
    }
    decoder_.add(read_byte());
    last_byte_ = Clock::now();
  }
  return true;
}

unsigned char PosixTerminal::read_code() {
  decode(true);
  return decoder_.take();
}

bool PosixTerminal::code_waiting(bool block) {
  if (decoder_.has_code()) return true;
  if (block && !decoder_.partial()) {
    // Only the readiness is awaited, so the key that ends the end screen
    // stays in the terminal for the shell.
    wait(-1, true);
    return true;
  }
  return decode(block);
}

void PosixTerminal::sleep_ms(int milliseconds) {
  auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (wait(milliseconds_until(deadline), false) != Ready::timeout) {
  }
}

std::int64_t PosixTerminal::now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

}  // namespace

TerminalBackend::~TerminalBackend() = default;

std::unique_ptr<TerminalBackend> TerminalBackend::open(std::string* error) {
  std::string reason;
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    reason = "standard input and output must be a terminal";
  } else if (shared.taken_over || shared.wake_read >= 0) {
    reason = "the terminal is already in use";
  } else {
    auto terminal = std::make_unique<PosixTerminal>();
    if (terminal->start(&reason)) return terminal;
  }
  if (error) *error = reason;
  return nullptr;
}

}  // namespace belz::console
