#include <cstdint>
#include <vector>

#include "cipher/cipher.h"
#include "dialogue/dialogue.h"
#include "editor/editor.h"
#include "files/interrupted_saves.h"
#include "listing/listing.h"
#include "shell/shell.h"
#include "state/state.h"
#include "text/cp437.h"

namespace belz::shell {

namespace {

void draw_menu(console::Console& console, std::int16_t see_output) {
  console.clear_screen();
  console.write("                        BELZANTHOR!! Ver. 2.0 Beta\n\n\n\n");
  console.write("                               Main Menu\n\n\n");
  console.write(" E) Small File Encryption (300 Lines Max)        ");
  console.write(see_output == 1 ? " V) View Output ON\n\n" : " V) View Output OFF\n\n");
  console.write(" D) Small File Decryption (300 Lines Max)         L) List Files\n\n");
  console.write(" F) Large File Encryption                         T) Text Editor\n\n");
  console.write(" G) Large File Decryption                         Q) Quit BELZANTHOR!!\n\n");
  console.write("\n\n\nCoice: ");
}

void show_credit(console::Console& console) {
  console.write("\n\nVornhollow, 1996");
  console.delay(2000);
}

void run_choice(console::Console& console, state::SharedState& state, unsigned char test_char) {
  switch (test_char) {
    case 'E':
      cipher::encrypt(console, state);
      break;
    case 'D':
      cipher::decrypt(console, state);
      break;
    case 'L':
      listing::directory(console, state);
      break;
    case '?':
      show_credit(console);
      break;
    case 'F':
      cipher::encrypt_large(console, state);
      break;
    case 'G':
      cipher::decrypt_large(console, state);
      break;
    case 'T':
      editor::editor(console, state);
      break;
    default:
      break;
  }
}

void end_screen(console::Console& console) {
  console.clear_screen();
  console.write("\nThank you for using BELZANTHOR!!\n\n");
  console.write("Hit any key to exit...");
  console.wait_for_key();
  console.write("\n");
}

// Each save that a killed run left part way, told on a screen of its own
// before the first menu, as an editor tells of a swap file before it shows
// the file; a key then goes on to the menu as it always is. A record is
// removed only once a key has been read after it was on the screen: a run
// that ends before (a terminal too small) leaves it for the next.
void report_interrupted_saves(console::Console& console) {
  const files::StartReport report = files::look_for_interrupted_saves();
  if (report.saves.empty() && report.notes.empty()) return;
  console.clear_screen();
  for (const std::string& note : report.notes) {
    console.write("\n" + text::shown_from_path("belzanthor: " + note) + "\n");
  }
  for (const files::InterruptedSave& save : report.saves) {
    console.write("\n" + text::shown_from_path("belzanthor: " + files::describe(save)) + "\n");
  }
  dialogue::hit_any_key(console, "");
  for (const files::InterruptedSave& save : report.saves) files::told_to_user(save);
}

}  // namespace

int main_menu(console::Console& console) {
  report_interrupted_saves(console);
  state::SharedState state;
  std::int16_t see_output = 0;
  unsigned char test_char = 0;
  while (test_char != 'Q') {
    draw_menu(console, see_output);
    console.wait_for_key();
    test_char = console::upper_case(console.read_key());
    if (test_char == 'V' && ++see_output == 2) see_output = 0;
    state.view_output = see_output;
    run_choice(console, state, test_char);
  }
  end_screen(console);
  return 0;
}

}  // namespace belz::shell
