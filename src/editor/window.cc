#include "editor/window.h"

#include <string>

namespace belz::editor {

namespace {

constexpr int kWindowTop = 3;
constexpr int kLastLineRow = 24;
constexpr int kPositionRow = 25;
constexpr int kLastLine = kLines - 1;
const std::string kStatusBlank(66, ' ');

}  // namespace

void draw_window(console::Console& console, const Editor& editor) {
  std::string run;
  run.reserve(kWindowLines * kCells);
  for (int count = editor.pointer_low; count < editor.pointer_high; ++count) {
    for (int count_2 = 0; count_2 < kCells; ++count_2) {
      unsigned char cell = editor.cell(count, count_2);
      run.push_back(static_cast<char>(cell == kEmpty ? ' ' : cell));
    }
  }
  console.place_cursor(1, kWindowTop);
  console.write(run);
}

void show_status(console::Console& console, const Editor& editor) {
  console.place_cursor(1, kLastLineRow);
  console.write(kStatusBlank);
  if (editor.i == kLastLine) {
    console.place_cursor(1, kLastLineRow);
    console.write("Now on Last Line...");
  }
  console.place_cursor(1, kPositionRow);
  console.write(kStatusBlank);
  console.place_cursor(1, kPositionRow);
  console.write("Position = ");
  console.write_int(editor.x);
  console.write("     Line = ");
  console.write_int(editor.i + 1);
  console.place_cursor(editor.x, editor.y);
}

}  // namespace belz::editor
