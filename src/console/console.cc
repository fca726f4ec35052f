#include "console/console.h"

#include <cstdint>
#include <string>
#include <vector>

#include "text/number.h"

namespace belz::console {

namespace {

constexpr unsigned char kCtrlD = 4;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCtrlZ = 26;
constexpr int kTabStop = 8;
// A typed line longer than this is not taken further. It is one more than
// the longest path the system takes (4095 bytes and the end mark), so that a
// name cut here names no file at all rather than a different one.
constexpr std::size_t kMaxLine = 4096;

// The codes a typed line takes: Tab, the printable codes and 128-255.
bool is_typed(unsigned char code) { return code == kTab || (code >= 32 && code != 127); }

}  // namespace

void Console::write_int(int value) { write(std::to_string(value)); }

unsigned char Console::read_key() {
  backend_.present(screen_);
  unsigned char code = 0;
  if (held_.empty()) {
    code = backend_.read_code();
  } else {
    code = held_.front();
    held_.pop_front();
  }
  second_code_next_ = !second_code_next_ && code == 0;
  return code;
}

bool Console::key_waiting() {
  backend_.present(screen_);
  return !held_.empty() || backend_.code_waiting(false);
}

void Console::wait_for_key() {
  backend_.present(screen_);
  if (held_.empty()) backend_.code_waiting(true);
}

bool Console::escape_typed() {
  backend_.present(screen_);
  if (backend_.code_arrived()) hold_waiting_codes();
  return take_held_escape();
}

bool Console::escape_waiting() {
  backend_.present(screen_);
  hold_waiting_codes();
  if (take_held_escape()) return true;
  held_.clear();
  second_code_next_ = false;
  return false;
}

void Console::hold_waiting_codes() {
  while (backend_.code_waiting(false)) held_.push_back(backend_.read_code());
}

// An Esc among the held codes, not as a second code: it and the codes
// before it are dropped.
bool Console::take_held_escape() {
  bool second = second_code_next_;
  for (std::size_t at = 0; at < held_.size(); ++at) {
    if (!second && held_[at] == kEsc) {
      held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(at) + 1);
      second_code_next_ = false;
      return true;
    }
    second = !second && held_[at] == 0;
  }
  return false;
}

void Console::delay(int milliseconds) {
  backend_.present(screen_);
  backend_.sleep_ms(milliseconds);
}

void Console::echo_backspace() {
  int column = screen_.cursor_column() - 1;
  int row = screen_.cursor_row();
  if (column < 1) {
    column = kColumns;
    row = row > 1 ? row - 1 : 1;
  }
  screen_.place_cursor(column, row);
  screen_.put(' ');
  screen_.place_cursor(column, row);
}

// Shows a character typed into a line and gives the cells it took, which
// Backspace takes back. A Tab shows as blanks up to the next tab stop, as a
// terminal shows it.
int Console::echo_typed(unsigned char code) {
  if (code != kTab) {
    screen_.put(code);
    return 1;
  }
  const int cells = kTabStop - (screen_.cursor_column() - 1) % kTabStop;
  for (int i = 0; i < cells; ++i) screen_.put(' ');
  return cells;
}

// Edits one line at the keyboard and appends it, with its line feed, to the
// pending text. False when the line was ended at its start instead: that
// ends this read only, and the next one waits for a fresh line.
bool Console::take_line() {
  // A second code left by an extended key belongs to the next read key;
  // it is no character of a typed line.
  if (second_code_next_) read_key();
  std::string line;
  std::vector<int> echoed;  // the cells each character took on the screen
  for (;;) {
    unsigned char code = read_key();
    if (code == 0) {
      read_key();  // an extended key has no place in a typed line
    } else if (code == kEnter || code == kLineFeed) {
      screen_.put('\n');
      break;
    } else if (code == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        for (int i = 0; i < echoed.back(); ++i) echo_backspace();
        echoed.pop_back();
      }
    } else if ((code == kCtrlD || code == kCtrlZ) && line.empty()) {
      input_ended_ = true;
      return false;
    } else if (is_typed(code) && line.size() < kMaxLine) {
      line.push_back(static_cast<char>(code));
      echoed.push_back(echo_typed(code));
    }
  }
  pending_.erase(0, pending_start_);
  pending_start_ = 0;
  pending_ += line;
  pending_ += '\n';
  return true;
}

std::string Console::read_word() {
  input_ended_ = false;
  for (;;) {
    if (const auto word = text::next_word(pending_, pending_start_)) return std::string(*word);
    if (!take_line()) return "";
  }
}

std::string Console::read_line(int count) {
  input_ended_ = false;
  if (pending_start_ >= pending_.size() && !take_line()) return "";
  std::string line;
  while (pending_start_ < pending_.size() && static_cast<int>(line.size()) < count - 1) {
    char c = pending_[pending_start_++];
    if (c == '\n') return line;
    line.push_back(c);
  }
  return line;
}

unsigned char upper_case(unsigned char code) {
  return code >= 'a' && code <= 'z' ? static_cast<unsigned char>(code - 'a' + 'A') : code;
}

}  // namespace belz::console
