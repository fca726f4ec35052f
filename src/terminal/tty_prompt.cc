#include "terminal/tty_prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "signals/signals.h"
#include "terminal/raw_modes.h"

namespace belz::terminal {
namespace {

// An answer is a number of keys: what a line holds past this is read and
// dropped, however much is pasted.
constexpr std::size_t kMaxAnswer = 80;

// The most of the current line kept to be shown again after a stop.
constexpr std::size_t kMostShownAgain = 4096;

class TtyPrompt final : public Prompt {
 public:
  explicit TtyPrompt(int fd) : fd_(fd) {}
  ~TtyPrompt() override {
    restore_modes();
    ::close(fd_);
  }
  TtyPrompt(const TtyPrompt&) = delete;
  TtyPrompt& operator=(const TtyPrompt&) = delete;

  void write(std::string_view text) override {
    note_shown(text);
    put(text);
  }

  std::optional<std::string> read_line() override {
    restore_modes();
    std::string line;
    char c = 0;
    for (;;) {
      int got = read_one(c);
      if (got <= 0) return std::nullopt;
      if (c == '\n') {
        shown_.clear();
        return line;
      }
      if (line.size() < kMaxAnswer) line.push_back(c);
    }
  }

  int read_byte() override {
    if (!raw_mode()) return -1;
    char c = 0;
    return read_one(c) <= 0 ? -1 : static_cast<unsigned char>(c);
  }

 private:
  void put(std::string_view text) {
    while (!text.empty()) {
      const ssize_t written = ::write(fd_, text.data(), text.size());
      if (written <= 0) return;
      text.remove_prefix(static_cast<std::size_t>(written));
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

  // Raw from the first byte read until a line is read or the prompt goes:
  // switching back between keys would let the terminal echo a character
  // typed ahead.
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

  // Waits beside the ending signals: 1 with a byte, 0 at the end, -1 on an
  // error or an ending signal.
  int read_one(char& c) {
    for (;;) {
      const signals::Wait wait = signals::wait_for(fd_, POLLIN, signals::events_fd());
      if (wait == signals::Wait::also) {
        show_again_if_continued();
        continue;
      }
      if (wait != signals::Wait::ready) return -1;
      ssize_t got = ::read(fd_, &c, 1);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return static_cast<int>(got);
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
  bool raw_ = false;   // the modes are held, by this prompt
  std::string shown_;  // the current line as far as written
};

}  // namespace

std::unique_ptr<Prompt> open_tty_prompt(std::string* error) {
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<TtyPrompt>(fd);
}

}  // namespace belz::terminal
