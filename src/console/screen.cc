#include "console/screen.h"

#include <algorithm>
#include <cstring>

namespace belz::console {

namespace {
constexpr unsigned char kBlank = ' ';
}

Screen::Screen() { cells_.fill(kBlank); }

void Screen::clear() {
  cells_.fill(kBlank);
  column_ = 0;
  row_ = 0;
}

void Screen::place_cursor(int column, int row) {
  column_ = std::clamp(column, 1, kColumns) - 1;
  row_ = std::clamp(row, 1, kRows) - 1;
}

void Screen::new_line() {
  column_ = 0;
  if (row_ < kRows - 1) {
    ++row_;
    return;
  }
  std::memmove(cells_.data(), cells_.data() + kColumns, kColumns * (kRows - 1));
  std::fill(cells_.end() - kColumns, cells_.end(), kBlank);
}

void Screen::put(unsigned char code) {
  if (code == '\n') {
    new_line();
  } else if (code == '\r') {
    column_ = 0;
  } else {
    cells_[static_cast<std::size_t>(row_ * kColumns + column_)] = code;
    if (++column_ == kColumns) new_line();
  }
}

// The cells up to the next line feed, carriage return or row end go in
// at once: the editor writes its whole window for every key of a paste.
void Screen::write(std::string_view text) {
  while (!text.empty()) {
    const std::string_view row_rest = text.substr(0, static_cast<std::size_t>(kColumns - column_));
    std::size_t plain = row_rest.size();
    for (const char stop : {'\r', '\n'}) {
      if (const void* at = std::memchr(text.data(), stop, plain)) {
        plain = static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
      }
    }
    if (plain == 0) {
      put(static_cast<unsigned char>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    std::memcpy(&cells_[static_cast<std::size_t>(row_ * kColumns + column_)], text.data(), plain);
    column_ += static_cast<int>(plain);
    if (column_ == kColumns) new_line();
    text.remove_prefix(plain);
  }
}

unsigned char Screen::cell(int column, int row) const {
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

std::string Screen::row_text(int row) const {
  auto start = cells_.begin() + (row - 1) * kColumns;
  return std::string(start, start + kColumns);
}

std::string Screen::row_trimmed(int row) const {
  std::string text = row_text(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::size_t screenful_length(std::string_view text, int rows) {
  if (rows <= 0) return 0;
  int row = 0;
  int column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      column = 0;
      continue;
    }
    if (c == '\n' || ++column == kColumns) {
      column = 0;
      if (++row == rows) return i + 1;
    }
  }
  return text.size();
}

}  // namespace belz::console
