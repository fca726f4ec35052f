#include "terminal/tty_prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "keyboard/decoder.h"
#include "signals/signals.h"
#include "terminal/esc_wait.h"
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
      if (read_one(c) != Read::byte) return std::nullopt;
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

  enum class Read { byte, end, failed, time_up };

  // Waits beside the ending signals, for at most timeout_ms (-1: no limit).
  // failed on an error or an ending signal.
  Read read_one(char& c, int timeout_ms = -1) {
    for (;;) {
      const signals::Wait wait = signals::wait_for(fd_, POLLIN, signals::events_fd(), timeout_ms);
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
  int esc_wait_ms_ = esc_wait_ms();
  keyboard::KeyDecoder decoder_;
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
