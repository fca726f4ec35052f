#include "console/render.h"

#include <algorithm>
#include <string_view>

#include "text/cp437.h"

namespace belz::console {

namespace {

constexpr std::string_view kCsi = "\x1b[";
// Below this many bytes of changes, a redraw of the whole screen cannot
// be cheaper: the clear alone costs 11.
constexpr std::size_t kWholeScreenAtLeast = 64;

unsigned char shown_code(unsigned char code) { return code == 0 ? ' ' : code; }

std::size_t cell_index(int column, int row) {
  return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
}

// ESC [ n <final>, with the count left out where it is 1.
std::string relative_move(int count, char final_byte) {
  std::string move(kCsi);
  if (count != 1) move += std::to_string(count);
  move += final_byte;
  return move;
}

std::string absolute_move(int column, int row) {
  std::string move(kCsi);
  if (row != 1 || column != 1) move += std::to_string(row);
  if (column != 1) move += ";" + std::to_string(column);
  return move + "H";
}

const std::string& shorter(const std::string& a, const std::string& b) {
  return b.size() < a.size() ? b : a;
}

}  // namespace

void Renderer::invalidate() {
  known_ = false;
  cursor_row_ = 0;
  cursor_column_ = 0;
}

void Renderer::clear_terminal(std::string& out) {
  out += "\x1b[0m\x1b[H\x1b[2J";
  shown_.fill(' ');
  known_ = true;
  cursor_column_ = 1;
  cursor_row_ = 1;
}

std::string Renderer::frame(const Screen& screen) {
  if (!known_) return draw(screen);
  Renderer before = *this;
  std::string changes = draw(screen);
  if (changes.size() <= kWholeScreenAtLeast) return changes;
  // Much has changed (a new screen after a clear): clearing the terminal
  // and drawing what is not blank may cost less.
  before.invalidate();
  std::string whole = before.draw(screen);
  if (whole.size() >= changes.size()) return changes;
  *this = before;
  return whole;
}

std::string Renderer::draw(const Screen& screen) {
  std::string out;
  if (!known_) clear_terminal(out);
  for (int row = 1; row <= kRows; ++row) draw_row(out, screen, row);
  move_to(out, screen.cursor_column(), screen.cursor_row());
  set_shape(out, screen.cursor_shape());
  return out;
}

void Renderer::draw_row(std::string& out, const Screen& screen, int row) {
  for (int column = 1; column <= kColumns; ++column) {
    unsigned char code = shown_code(screen.cell(column, row));
    unsigned char& shown = shown_[cell_index(column, row)];
    if (code == shown) continue;
    move_to(out, column, row);
    if (code == ' ' && worth_erasing(screen, column, row)) {
      out += "\x1b[K";
      std::fill(&shown, &shown + (kColumns - column + 1), ' ');
      return;
    }
    out += text::cp437_glyph(code);
    shown = code;
    // A glyph in the last column leaves the cursor there or beyond,
    // depending on the terminal's width: only the row is certain.
    cursor_column_ = column < kColumns ? column + 1 : 0;
  }
}

// Erasing to the end of the row (ESC [ K, three bytes) pays when the rest
// of the row is to be blank and the terminal shows a few glyphs there.
bool Renderer::worth_erasing(const Screen& screen, int column, int row) const {
  int glyphs = 0;
  for (int at = column; at <= kColumns; ++at) {
    if (shown_code(screen.cell(at, row)) != ' ') return false;
    if (shown_[cell_index(at, row)] != ' ') ++glyphs;
  }
  return glyphs >= 3;
}

namespace {

// A row of the notice, cut to the terminal's width so that it never wraps.
std::string notice_row(std::string text, int width) {
  if (width > 0 && static_cast<std::size_t>(width) < text.size()) {
    text.resize(static_cast<std::size_t>(width));
  }
  return text;
}

}  // namespace

// The way out stands on a row of its own, so that a narrow terminal that
// cuts the first row still shows it.
std::string Renderer::small_notice(int width, int height) {
  const std::string text = "Please enlarge the terminal to " + std::to_string(kColumns) + "x" +
                           std::to_string(kRows) + " (it is " + std::to_string(width) + "x" +
                           std::to_string(height) + ").";
  std::string out = "\x1b[0m\x1b[H\x1b[2J" + notice_row(text, width);
  if (height > 1) out += "\r\n" + notice_row("Esc or Ctrl-C quits BELZANTHOR!!", width);
  invalidate();
  return out;
}

void Renderer::set_shape(std::string& out, CursorShape shape) {
  if (shape_ == shape) return;
  out += shape == CursorShape::hidden ? "\x1b[?25l" : "\x1b[?25h";
  shape_ = shape;
}

void Renderer::move_to(std::string& out, int column, int row) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  std::string best = absolute_move(column, row);
  if (cursor_row_ != 0) {
    int down = row - cursor_row_;
    std::string vertical;
    if (down > 0) {
      vertical =
          shorter(std::string(static_cast<std::size_t>(down), '\n'), relative_move(down, 'B'));
    } else if (down < 0) {
      vertical = relative_move(-down, 'A');
    }
    best = shorter(best, vertical + horizontal(cursor_column_, column, row));
  }
  out += best;
  cursor_column_ = column;
  cursor_row_ = row;
}

// The cheapest way along a row from one column (0: unknown) to another.
std::string Renderer::horizontal(int from, int to, int row) const {
  if (from == to) return {};
  std::string best = std::string(kCsi) + std::to_string(to) + "G";
  best = shorter(best, "\r" + forward(1, to, row));
  if (from == 0) return best;
  if (to > from) return shorter(best, forward(from, to, row));
  int back = from - to;
  best = shorter(best, relative_move(back, 'D'));
  return shorter(best, std::string(static_cast<std::size_t>(back), '\b'));
}

// Moving right either by CUF or by writing again the glyphs the terminal
// already shows in between, whichever is shorter.
std::string Renderer::forward(int from, int to, int row) const {
  if (to == from) return {};
  std::string rewrite;
  std::string jump = relative_move(to - from, 'C');
  for (int column = from; column < to && rewrite.size() < jump.size(); ++column) {
    rewrite += text::cp437_glyph(shown_[cell_index(column, row)]);
  }
  return shorter(jump, rewrite);
}

}  // namespace belz::console

namespace belz::console {

std::string window_size_request(int rows, int columns) {
  return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

}  // namespace belz::console
