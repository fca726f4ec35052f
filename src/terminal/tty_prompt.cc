#include "terminal/tty_prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "keyboard/decoder.h"
#include "platform/platform.h"
#include "signals/signals.h"
#include "terminal/esc_wait.h"
#include "terminal/raw_modes.h"

namespace belz::terminal {
namespace {

// An answer is a number of keys: what a line holds past this is read and
// dropped, however much is pasted.
constexpr std::size_t kMaxAnswer = 80;

constexpr char kCtrlD = 4;
constexpr char kBackspace = 8;
constexpr char kCtrlU = 21;
constexpr char kDelete = 127;

// The most of the current line kept to be shown again after a stop.
constexpr std::size_t kMostShownAgain = 4096;

class TtyPrompt final : public Prompt {
 public:
  TtyPrompt(int fd, int lock_fd) : fd_(fd), lock_fd_(lock_fd) {}
  ~TtyPrompt() override {
    restore_modes();
    ::close(fd_);
    ::close(lock_fd_);  // the next prompt on this terminal may ask now
  }
  TtyPrompt(const TtyPrompt&) = delete;
  TtyPrompt& operator=(const TtyPrompt&) = delete;

  // The echo is off before a question shows, so that an answer typed as
  // soon as it is seen is never echoed by the terminal.
  void write(std::string_view text) override {
    raw_mode();
    note_shown(text);
    put(text);
  }

  // Read with the terminal's echo off and echoed here, as the keys are:
  // with the terminal's own echo, keys typed ahead of their question would
  // be shown as they arrive, before the question turns the echo off.
  std::optional<std::string> read_line() override {
    if (!raw_mode()) return std::nullopt;
    std::string line;
    char c = 0;
    for (;;) {
      if (read_one(c) != Read::byte) return std::nullopt;
      if (c == '\r' || c == '\n') {
        write("\n");
        return line;
      }
      if (c == kCtrlD && line.empty()) return std::nullopt;
      edit_line(line, c);
    }
  }

  int read_byte() override {
    if (!raw_mode()) return -1;
    char c = 0;
    return read_one(c) == Read::byte ? static_cast<unsigned char>(c) : -1;
  }

  int read_code() override {
    if (!raw_mode()) return -1;
    while (!decoder_.has_code()) {
      char c = 0;
      const Read got = read_one(c, decoder_.partial() ? esc_wait_ms_ : -1);
      if (got == Read::time_up) {
        decoder_.timeout();
      } else if (got != Read::byte) {
        return -1;
      } else {
        decoder_.add(static_cast<unsigned char>(c));
      }
    }
    return decoder_.take();
  }

 private:
  void put(std::string_view text) { signals::write_all(fd_, text); }

  // Backspace erases the last character, Ctrl-U the line, as the
  // terminal's own editing does; other control bytes are not taken.
  void edit_line(std::string& line, char c) {
    if ((c == kDelete || c == kBackspace) && !line.empty()) {
      line.pop_back();
      write("\b \b");
    } else if (c == kCtrlU) {
      for (; !line.empty(); line.pop_back()) write("\b \b");
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != kDelete && line.size() < kMaxAnswer) {
      line.push_back(c);
      write(std::string_view(&c, 1));
    }
  }

  // Keeps what the current line shows, to show it again after a stop.
  void note_shown(std::string_view text) {
    const std::size_t line_feed = text.rfind('\n');
    if (line_feed != std::string_view::npos) {
      shown_.clear();
      text.remove_prefix(line_feed + 1);
    }
    if (shown_.size() + text.size() <= kMostShownAgain) shown_.append(text);
  }

  // Raw from the first question or read until the prompt goes: switching back
  // between questions would let the terminal echo a character typed ahead.
  bool raw_mode() {
    if (raw_) return true;
    termios saved{};
    if (::tcgetattr(fd_, &saved) != 0) return false;
    raw_ = hold_modes(fd_, saved, prompt_modes(saved));
    return raw_;
  }

  void restore_modes() {
    if (!raw_) return;
    release_modes();
    raw_ = false;
  }

  enum class Read { byte, end, failed, time_up };

  // Waits beside the ending signals, for at most timeout_ms (-1: no limit).
  // failed on an error or an ending signal.
  Read read_one(char& c, int timeout_ms = -1) {
    for (;;) {
      const signals::Wait wait =
          signals::wait_for(fd_, POLLIN, platform::Watched(signals::events_fd()), timeout_ms);
      if (wait == signals::Wait::also) {
        show_again_if_continued();
        continue;
      }
      if (wait == signals::Wait::timeout) return Read::time_up;
      if (wait != signals::Wait::ready) return Read::failed;
      ssize_t got = ::read(fd_, &c, 1);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got < 0) return Read::failed;
      return got == 0 ? Read::end : Read::byte;
    }
  }

  // After a stop the shell has written its own lines: the question being
  // answered is shown again on a line of its own.
  void show_again_if_continued() {
    if ((signals::take_events() & signals::event::kContinued) == 0) return;
    put("\r\n");
    put(shown_);
  }

  int fd_;
  int lock_fd_;  // holds the terminal's lock while the prompt lives
  int esc_wait_ms_ = esc_wait_ms();
  keyboard::KeyDecoder decoder_;
  bool raw_ = false;   // the modes are held, by this prompt
  std::string shown_;  // the current line as far as written
};

}  // namespace

namespace {

// What the lock is taken on: the terminal's own device node. /dev/tty
// itself is one inode for every terminal of the machine, so a lock on it
// would have prompts on different terminals wait for each other; it is
// the fallback only where the terminal's node cannot be found.
int open_lock_node(int tty_fd) {
  const int node = platform::open_terminal_node();
  return node >= 0 ? node : ::fcntl(tty_fd, F_DUPFD_CLOEXEC, 3);
}

// Waits for the terminal's lock, as long as no ending signal comes: two
// runs in one pipeline (encrypt | decrypt) then ask one after the other
// instead of over each other. False, with errno, when it cannot be had.
bool lock_terminal(int lock_fd) {
  while (::flock(lock_fd, LOCK_EX) != 0) {
    if (errno != EINTR || signals::ending_signal() != 0) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Prompt> open_tty_prompt(std::string* error) {
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return nullptr;
  }
  const int lock_fd = open_lock_node(fd);
  if (lock_fd < 0 || !lock_terminal(lock_fd)) {
    if (error != nullptr) *error = std::strerror(errno);
    if (lock_fd >= 0) ::close(lock_fd);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<TtyPrompt>(fd, lock_fd);
}

TerminalTurn::TerminalTurn() {
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  lock_fd_ = open_lock_node(fd);
  ::close(fd);
  if (lock_fd_ >= 0 && !lock_terminal(lock_fd_)) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

TerminalTurn::~TerminalTurn() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace belz::terminal
