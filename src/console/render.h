// Turns screens into the bytes that show them on a terminal.
//
// The renderer remembers what the terminal shows and sends only the cells
// that changed, each as its code page 437 glyph in UTF-8, moving the cursor
// the cheapest way it knows between them (rewriting a few unchanged cells,
// CR, LF, BS, the short relative moves or an absolute CUP) and erasing the
// ends of rows that became blank. When most of the screen changed, it
// clears the terminal and draws afresh if that costs fewer bytes. The
// cursor is placed and its shape set last. It never touches a terminal.
//
// What it assumes of the terminal: output processing off (LF only moves
// down, as in raw mode), auto-wrap off, at least 80x25 cells. Blank cells
// and cells holding 0 look alike and are treated alike.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/screen.h"

namespace belz::console {

class Renderer {
 public:
  // Forgets what the terminal shows; the next frame clears it and draws
  // every cell that is not blank. For the start and after a resize.
  void invalidate();

  // The bytes that make the terminal, as last left, show the screen. Empty
  // when it already does.
  std::string frame(const Screen& screen);

  // The bytes of a short notice that a terminal of this size is too small
  // for the screen. The next frame draws everything again.
  std::string small_notice(int width, int height);

 private:
  std::string draw(const Screen& screen);
  void draw_row(std::string& out, const Screen& screen, int row);
  bool worth_erasing(const Screen& screen, int column, int row) const;
  void clear_terminal(std::string& out);
  void move_to(std::string& out, int column, int row);
  std::string horizontal(int from, int to, int row) const;
  std::string forward(int from, int to, int row) const;
  void set_shape(std::string& out, CursorShape shape);

  std::array<unsigned char, kColumns * kRows> shown_{};
  bool known_ = false;
  // Where the terminal's cursor stands: row 0 when unknown; column 0 when
  // only the row is known (after a glyph in the last column).
  int cursor_column_ = 0;
  int cursor_row_ = 0;
  std::optional<CursorShape> shape_;
};

// The xterm window-size request (CSI 8 ; rows ; columns t), which asks the
// terminal to resize its window; terminals that do not know it ignore it.
std::string window_size_request(int rows, int columns);

}  // namespace belz::console
