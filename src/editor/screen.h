// The editing screen: 21 buffer lines on rows 3-23, the status rows 24 and
// 25, and the keys that move the cursor and change the text.
//
// Rendering stays lean: a typed character writes its one cell, a cursor move
// only places the cursor, and the window is written again only in a pass
// that asks for it (display = 1), with the cursor hidden meanwhile.
#pragma once

#include "console/console.h"
#include "editor/buffer.h"

namespace belz::editor {

// E: runs the editing screen from its entry until Esc. The window and
// cursor must be at their menu values (Editor::reset_window). Throws what
// the console throws (TerminalClosed, or ScriptExhausted in tests).
void editing_screen(console::Console& console, Editor& editor);

// Rows 24 and 25 for the cursor's place, then the cursor at (x, y): the
// start of every pass of the key loop.
void show_status(console::Console& console, const Editor& editor);

// One key of the editing screen after it was read: its action, then wrap
// and clamp, then the redraw if one was asked for. second is the second code
// of an extended key (first = 0) and is not looked at otherwise. Returns
// false for Esc, which ends the editing screen and does nothing else. Any
// pair of codes keeps the invariants of Editor; this is the core that tests
// and a fuzzer drive.
bool apply_key(console::Console& console, Editor& editor, unsigned char first,
               unsigned char second);

// Writes lines pointer_low to pointer_high - 1 from column 1 of row 3 on,
// an empty cell as a space.
void draw_window(console::Console& console, const Editor& editor);

}  // namespace belz::editor
