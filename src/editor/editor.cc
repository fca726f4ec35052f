#include "editor/editor.h"

#include "editor/buffer.h"
#include "editor/file_actions.h"
#include "editor/screen.h"

namespace belz::editor {

namespace {

void draw_menu(console::Console& console) {
  console.clear_screen();
  console.write("                          Text Editor Menu\n\n\n");
  console.write(" E) Go to Text Editor                             Q) Quit to Main Menu\n\n");
  console.write(" O) Open a File                                   S) Save Current Text\n\n");
  console.write("\n\n\nCoice: ");
}

// After the editing screen: decides what a save writes.
void clean_up(console::Console& console, Editor& editor) {
  console.clear_screen();
  console.write("cleaning up file.........");
  console.show();
  trailing_line_scan(editor);
}

void run_choice(console::Console& console, state::SharedState& state, Editor& editor,
                unsigned char menu_choice) {
  switch (menu_choice) {
    case 'E':
      editing_screen(console, editor);
      clean_up(console, editor);
      break;
    case 'O':
      open_file(console, state, editor);
      break;
    case 'S':
      static_cast<void>(save_file(console, state, editor, true));
      break;
    default:
      break;
  }
}

// Asks until answered when the text changed since the last save. A save
// that fails, or finds the input stream ended, asks again: only N leaves
// the changes unsaved.
void leave(console::Console& console, state::SharedState& state, Editor& editor) {
  console.clear_screen();
  if (editor.saved != 1) return;
  for (;;) {
    console.write("\nFile not saved - save it now? (Y or N) ");
    const unsigned char menu_choice = console::upper_case(console.read_key());
    if (menu_choice == 'N') return;
    if (menu_choice == 'Y' && save_file(console, state, editor, false)) return;
  }
}

}  // namespace

void editor(console::Console& console, state::SharedState& state) {
  Editor editor;
  console.clear_screen();
  unsigned char menu_choice = 0;
  do {
    draw_menu(console);
    console.wait_for_key();
    menu_choice = console::upper_case(console.read_key());
    run_choice(console, state, editor, menu_choice);
    editor.reset_window();
  } while (menu_choice != 'Q');
  leave(console, state, editor);
}

}  // namespace belz::editor
