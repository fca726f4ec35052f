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

// The text up to its first line feed or carriage return, within a
// screenful, is found in two searches and goes in at once: the editor
// writes its whole window for every key of a paste, and a search and a
// copy for each row cost more than the drawing. A screenful at most, so
// that a long text of lone carriage returns is not searched to its end for
// each one.
void Screen::write(std::string_view text) {
  while (!text.empty()) {
    const std::size_t looked_at = std::min(text.size(), cells_.size());
    const std::size_t plain = plain_length(text.substr(0, looked_at));
    write_plain(text.data(), plain);
    text.remove_prefix(plain);
    if (plain == looked_at) continue;
    put(static_cast<unsigned char>(text.front()));
    text.remove_prefix(1);
  }
}

std::size_t Screen::plain_length(std::string_view text) {
  std::size_t plain = text.size();
  for (const char stop : {'\n', '\r'}) {
    if (const void* at = std::memchr(text.data(), stop, plain)) {
      plain = static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
    }
  }
  return plain;
}

// The cells run on from row to row, so that what fits above the screen's
// end goes in at once; the last cell scrolls the screen as put() does.
void Screen::write_plain(const char* text, std::size_t size) {
  while (size > 0) {
    const auto at = static_cast<std::size_t>(row_ * kColumns + column_);
    const std::size_t taken = std::min(size, cells_.size() - at);
    std::memcpy(&cells_[at], text, taken);
    text += taken;
    size -= taken;
    const std::size_t end = at + taken;
    if (end == cells_.size()) {
      row_ = kRows - 1;
      new_line();
    } else {
      row_ = static_cast<int>(end / kColumns);
      column_ = static_cast<int>(end % kColumns);
    }
  }
}

unsigned char Screen::cell(int column, int row) const {
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

// One copy of the row's bytes, not a loop over its cells.
std::string Screen::row_text(int row) const {
  const unsigned char* start = cells_.data() + (row - 1) * kColumns;
  return std::string(reinterpret_cast<const char*>(start), kColumns);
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
