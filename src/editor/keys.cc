// The keys of the editing screen, each tested in the order the key loop
// tests them, and the wrap and clamp that keep the cursor on the screen.
#include "editor/keys.h"

#include <cstdint>

#include "editor/window.h"

namespace belz::editor {

namespace {

namespace key = console::key;

constexpr int kTopRow = 3;
constexpr int kBottomRow = 23;
constexpr int kLastLine = kLines - 1;
constexpr int kLastWindowStart = kLines - kWindowLines;
constexpr int kTabStop = 9;

void add(std::int16_t& value, int delta) { value = static_cast<std::int16_t>(value + delta); }

void move_vertically(Editor& e, int delta) {
  add(e.y, delta);
  add(e.i, delta);
}

void move_horizontally(Editor& e, int delta) {
  add(e.x, delta);
  add(e.j, delta);
}

void page_up(Editor& e) {
  e.display = 1;
  add(e.i, -kWindowLines);
  add(e.pointer_low, -kWindowLines);
  if (e.pointer_low < 0) {
    e.pointer_low = 0;
    e.i = static_cast<std::int16_t>(e.y - kTopRow);  // the cursor keeps its row
  }
  add(e.pointer_high, -kWindowLines);
  if (e.pointer_high < kWindowLines) e.pointer_high = kWindowLines;
}

void page_down(Editor& e) {
  e.display = 1;
  add(e.i, kWindowLines);
  add(e.pointer_low, kWindowLines);
  if (e.pointer_low > kLastWindowStart) {
    e.pointer_low = kLastWindowStart;
    e.i = kLastLine;
    e.y = kBottomRow;
  }
  add(e.pointer_high, kWindowLines);
  if (e.pointer_high > kLines) e.pointer_high = kLines;
}

// Ins, Del and line removal change the text, so unlike the cursor keys they
// count as typing: leaving afterwards asks whether to save.
void change_text(Editor& e, void (*change)(Editor&)) {
  e.display = 1;
  e.saved = 1;
  change(e);
}

// Keys without a character code, by their second code.
void extended_key(Editor& e, unsigned char test_char_0) {
  switch (test_char_0) {
    case key::kUp:
      move_vertically(e, -1);
      break;
    case key::kDown:
      move_vertically(e, 1);
      break;
    case key::kLeft:
      move_horizontally(e, -1);
      break;
    case key::kRight:
      move_horizontally(e, 1);
      break;
    case key::kPgUp:
      page_up(e);
      break;
    case key::kPgDn:
      page_down(e);
      break;
    case key::kIns:
      change_text(e, insert_cell);
      break;
    case key::kDel:
      change_text(e, delete_cell);
      break;
    case key::kAltEnter:
      change_text(e, remove_line);
      break;
    default:
      break;
  }
}

void type_character(console::Console& console, Editor& e, signed char code) {
  e.cell(e.i, e.j) = static_cast<unsigned char>(code);
  console.place_cursor(e.x, e.y);
  console.write_char(static_cast<char>(code));
  move_horizontally(e, 1);
}

void enter(Editor& e) {
  e.display = 1;
  split_line(e);
  e.x = 1;
  e.j = 0;
  move_vertically(e, 1);
}

void tab(Editor& e) {
  do {
    move_horizontally(e, 1);
  } while (e.x % kTabStop != 0);
}

void backspace(console::Console& console, Editor& e) {
  e.display = 1;
  move_horizontally(e, -1);
  if (e.x < 1) {
    e.x = kCells;
    e.j = kCells - 1;
    move_vertically(e, -1);
    if (e.i < 0) {
      e.i = 0;
      e.y = kTopRow;
    }
  }
  console.place_cursor(e.x, e.y);
  e.cell(e.i, e.j) = ' ';
}

// Keys with a character code, Esc excepted. The tests read the code
// as a signed 8-bit number, so codes 128-255 fall below 32 and do nothing.
void character_key(console::Console& console, Editor& e, signed char code) {
  if (code > 31) {
    type_character(console, e, code);
  } else if (code == console::kEnter) {
    enter(e);
  } else if (code == console::kTab) {
    tab(e);
  } else if (code == console::kBackspace) {
    backspace(console, e);
  }
}

void scroll(Editor& e, int delta) {
  e.display = 1;
  add(e.pointer_low, delta);
  add(e.pointer_high, delta);
  if (e.pointer_low < 0) e.pointer_low = 0;
  if (e.pointer_low > kLastWindowStart) e.pointer_low = kLastWindowStart;
  if (e.pointer_high < kWindowLines) e.pointer_high = kWindowLines;
  if (e.pointer_high > kLines) e.pointer_high = kLines;
}

// In this order, each test seeing the results of the ones before.
void wrap_and_clamp(Editor& e) {
  if (e.x < 1) {
    e.x = kCells;
    move_vertically(e, -1);
    add(e.j, -1);
  }
  if (e.x > kCells) {
    e.x = 1;
    move_vertically(e, 1);
    add(e.j, 1);
  }
  if (e.y < kTopRow) {
    e.y = kTopRow;
    scroll(e, -1);
  }
  if (e.y > kBottomRow) {
    e.y = kBottomRow;
    scroll(e, 1);
  }
  if (e.j < 0) e.j = kCells - 1;
  if (e.j > kCells - 1) e.j = 0;
  if (e.i < 0) e.i = 0;
  if (e.i > kLastLine) e.i = kLastLine;
}

void redraw(console::Console& console, Editor& e) {
  console.cursor_shape(console::CursorShape::hidden);
  draw_window(console, e);
  console.place_cursor(e.x, e.y);
  console.cursor_shape(console::CursorShape::normal);
  e.display = 0;
}

}  // namespace

bool apply_key(console::Console& console, Editor& editor, unsigned char first,
               unsigned char second) {
  if (first == console::kEsc) return false;
  editor.test_char = static_cast<signed char>(first);
  if (first == 0) {
    extended_key(editor, second);
  } else {
    editor.saved = 1;
    character_key(console, editor, editor.test_char);
  }
  wrap_and_clamp(editor);
  // The window is drawn whole from the lines, so while keys wait (a paste)
  // it is drawn once they are taken, not after each line end.
  if (editor.display == 1 && !console.key_waiting()) redraw(console, editor);
  return true;
}

}  // namespace belz::editor
