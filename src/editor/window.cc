#include "editor/window.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>

namespace belz::editor {

namespace {

constexpr int kWindowTop = 3;
constexpr int kLastLineRow = 24;
constexpr int kPositionRow = 25;
constexpr int kLastLine = kLines - 1;

// A status row as it is written: its text on the blank that clears the
// row's earlier text, made in place, so that the rows shown before every
// key cost one write each and no allocation.
class StatusRow {
 public:
  StatusRow() { cells_.fill(' '); }
  StatusRow& operator<<(std::string_view text) {
    const std::size_t taken = std::min(text.size(), cells_.size() - used_);
    std::memcpy(cells_.data() + used_, text.data(), taken);
    used_ += taken;
    return *this;
  }
  StatusRow& operator<<(int value) {
    char digits[16];
    const auto made = std::to_chars(std::begin(digits), std::end(digits), value);
    return *this << std::string_view(digits, static_cast<std::size_t>(made.ptr - digits));
  }
  std::string_view cells() const { return {cells_.data(), cells_.size()}; }

 private:
  std::array<char, 66> cells_;
  std::size_t used_ = 0;
};

// Sixteen cells at a time, in the compiler's vector types (lowered to
// plain code where there are no vector registers): a window is drawn after
// every key that scrolls or changes the text, and where the compiler
// cannot turn a loop over the cells into vector instructions itself (a
// build with checks for undefined behaviour, as the fuzzers' is) a test of
// each cell took most of the time of each key.
using Cells = unsigned char __attribute__((vector_size(16)));
static_assert(kCells % sizeof(Cells) == 0);

void put_line_shown(const Line& line, char* out) {
  for (std::size_t at = 0; at < line.size(); at += sizeof(Cells)) {
    Cells cells;
    std::memcpy(&cells, line.data() + at, sizeof cells);
    cells += (cells == kEmpty) & (' ' - kEmpty);  // an empty cell as a space
    std::memcpy(out + at, &cells, sizeof cells);
  }
}

}  // namespace

void draw_window(console::Console& console, const Editor& editor) {
  std::array<char, kWindowLines * kCells> run;
  std::size_t drawn = 0;
  for (int count = editor.pointer_low; count < editor.pointer_high && drawn < run.size();
       ++count, drawn += kCells) {
    put_line_shown(editor.new_text[static_cast<std::size_t>(count)], run.data() + drawn);
  }
  console.place_cursor(1, kWindowTop);
  console.write(std::string_view(run.data(), drawn));
}

void show_status(console::Console& console, const Editor& editor) {
  StatusRow last_line;
  if (editor.i == kLastLine) last_line << "Now on Last Line...";
  StatusRow position;
  position << "Position = " << editor.x << "     Line = " << editor.i + 1;
  console.place_cursor(1, kLastLineRow);
  console.write(last_line.cells());
  console.place_cursor(1, kPositionRow);
  console.write(position.cells());
  console.place_cursor(editor.x, editor.y);
}

}  // namespace belz::editor
