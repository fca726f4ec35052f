#include "console/tty_prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "signals/signals.h"

namespace belz::console {
namespace {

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
    while (!text.empty()) {
      ssize_t put = ::write(fd_, text.data(), text.size());
      if (put <= 0) return;
      text.remove_prefix(static_cast<std::size_t>(put));
    }
  }

  std::optional<std::string> read_line() override {
    restore_modes();
    std::string line;
    char c = 0;
    for (;;) {
      int got = read_one(c);
      if (got <= 0) return std::nullopt;
      if (c == '\n') return line;
      line.push_back(c);
    }
  }

  int read_byte() override {
    if (!raw_mode()) return -1;
    char c = 0;
    return read_one(c) <= 0 ? -1 : static_cast<unsigned char>(c);
  }

 private:
  // Raw from the first byte read until a line is read or the prompt goes:
  // switching back between keys would let the terminal echo a character
  // typed ahead.
  bool raw_mode() {
    if (saved_) return true;
    termios saved{};
    if (::tcgetattr(fd_, &saved) != 0) return false;
    termios raw = saved;
    // Signals stay on, so that Ctrl-C still ends the program.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &raw) != 0) return false;
    saved_ = saved;
    return true;
  }

  void restore_modes() {
    if (saved_) ::tcsetattr(fd_, TCSANOW, &*saved_);
    saved_.reset();
  }

  // Waits beside the ending signals: 1 with a byte, 0 at the end, -1 on an
  // error or an ending signal.
  int read_one(char& c) {
    for (;;) {
      if (signals::wait_for(fd_, POLLIN) != signals::Wait::ready) return -1;
      ssize_t got = ::read(fd_, &c, 1);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return static_cast<int>(got);
    }
  }

  int fd_;
  std::optional<termios> saved_;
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

}  // namespace belz::console
