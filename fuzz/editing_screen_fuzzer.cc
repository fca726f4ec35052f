// The editing screen fed random keys: after every key the cursor and the
// window keep their invariants and ranges; every 64 keys and at the end of
// the input the screen shows the window as the buffer holds it, with the
// status rows telling the cursor's place; at the end every cell holds typed
// text or the empty value. Comparing the whole screen after every key took
// about half of the time of each input, so it is done every 64 keys
// instead: a cell drawn wrong stays wrong until the window is next redrawn.
//
// Input: the key codes, as the keyboard gives them (a 0 and then a second
// code for a key without a character code).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "editor/buffer.h"
#include "editor/keys.h"
#include "editor/window.h"
#include "fuzz_check.h"
#include "support/scripted.h"

namespace {

using belz::editor::Editor;

constexpr int kKeysBetweenScreenChecks = 64;

void check_cursor_and_window(const Editor& e) {
  BELZ_FUZZ_CHECK(e.i >= 0 && e.i <= 299);
  BELZ_FUZZ_CHECK(e.j >= 0 && e.j <= 79);
  BELZ_FUZZ_CHECK(e.x >= 1 && e.x <= 80);
  BELZ_FUZZ_CHECK(e.y >= 3 && e.y <= 23);
  BELZ_FUZZ_CHECK(e.pointer_low >= 0 && e.pointer_low <= 279);
  BELZ_FUZZ_CHECK(e.x == e.j + 1);
  BELZ_FUZZ_CHECK(e.i == e.pointer_low + e.y - 3);
  BELZ_FUZZ_CHECK(e.pointer_high == e.pointer_low + 21);
  BELZ_FUZZ_CHECK(e.display == 0);
}

// Typed text is 32-127; moved cells and the empty value are all else.
// Sixteen cells at a time: the 24,000 cells cost more than the rest of a
// short input one at a time.
void check_cells(const Editor& e) {
  using Cells = unsigned char __attribute__((vector_size(16)));
  static_assert(belz::editor::kCells % sizeof(Cells) == 0);
  for (const belz::editor::Line& line : e.new_text) {
    for (std::size_t at = 0; at < line.size(); at += sizeof(Cells)) {
      Cells cells;
      std::memcpy(&cells, line.data() + at, sizeof cells);
      const auto valid = (cells == belz::editor::kEmpty) | ((cells >= 32) & (cells <= 127));
      std::uint64_t halves[2];
      std::memcpy(halves, &valid, sizeof halves);
      BELZ_FUZZ_CHECK((halves[0] & halves[1]) == ~std::uint64_t{0});
    }
  }
}

// The window's rows as the buffer holds them, an empty cell shown as a
// space, compared sixteen cells at a time as check_cells reads them.
bool row_shows(const std::string& shown, const belz::editor::Line& line) {
  using Cells = unsigned char __attribute__((vector_size(16)));
  for (std::size_t at = 0; at < line.size(); at += sizeof(Cells)) {
    Cells cells;
    Cells on_screen;
    std::memcpy(&cells, line.data() + at, sizeof cells);
    std::memcpy(&on_screen, shown.data() + at, sizeof on_screen);
    const Cells empty = cells == belz::editor::kEmpty;
    const auto same = on_screen == ((empty & ' ') | (~empty & cells));
    std::uint64_t halves[2];
    std::memcpy(halves, &same, sizeof halves);
    if ((halves[0] & halves[1]) != ~std::uint64_t{0}) return false;
  }
  return true;
}

void check_screen(const belz::console::Screen& screen, const Editor& e) {
  for (int row = 3; row <= 23; ++row) {
    const belz::editor::Line& line = e.new_text[static_cast<std::size_t>(e.pointer_low + row - 3)];
    BELZ_FUZZ_CHECK(row_shows(screen.row_text(row), line));
  }
  const std::string status =
      "Position = " + std::to_string(e.x) + "     Line = " + std::to_string(e.i + 1);
  BELZ_FUZZ_CHECK(screen.row_trimmed(25) == status);
  BELZ_FUZZ_CHECK(screen.row_trimmed(24) == (e.i == 299 ? "Now on Last Line..." : ""));
  BELZ_FUZZ_CHECK(screen.cursor_column() == e.x && screen.cursor_row() == e.y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  belz::console::ScriptedBackend keys;
  belz::console::Console console(keys);
  auto editor = std::make_unique<Editor>();
  editor->reset_window();
  console.clear_screen();
  console.write("Hit  'Esc'  to exit editor screen... ");
  console.place_cursor(1, 3);
  belz::editor::draw_window(console, *editor);

  int keys_applied = 0;
  for (std::size_t at = 0; at < size; ++at) {
    // As the editing screen does before it reads each key.
    belz::editor::show_status(console, *editor);
    const unsigned char first = data[at];
    unsigned char second = 0;
    if (first == 0) {
      if (++at == size) break;
      second = data[at];
    }
    if (!belz::editor::apply_key(console, *editor, first, second)) continue;  // Esc
    check_cursor_and_window(*editor);
    if (++keys_applied % kKeysBetweenScreenChecks == 0) {
      belz::editor::show_status(console, *editor);
      check_screen(console.screen(), *editor);
    }
  }
  belz::editor::show_status(console, *editor);
  check_screen(console.screen(), *editor);
  check_cells(*editor);
  return 0;
}
