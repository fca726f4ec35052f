#include "editor/screen.h"

#include "editor/keys.h"
#include "editor/window.h"

namespace belz::editor {

namespace {

void enter_screen(console::Console& console, const Editor& editor) {
  console.clear_screen();
  console.write("Hit  'Esc'  to exit editor screen... ");
  draw_window(console, editor);
}

}  // namespace

void editing_screen(console::Console& console, Editor& editor) {
  enter_screen(console, editor);
  for (;;) {
    // The status rows tell only where the cursor is now, so while keys
    // wait (a paste) they are written once the last has been taken.
    if (!console.key_waiting()) show_status(console, editor);
    unsigned char first = console.read_key();
    if (first == console::kEsc) return;
    unsigned char second = first == 0 ? console.read_key() : 0;
    apply_key(console, editor, first, second);
  }
}

}  // namespace belz::editor
