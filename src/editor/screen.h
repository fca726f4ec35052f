// The editing screen: 21 buffer lines on rows 3-23, the status rows 24 and
// 25, and the key loop that reads the keys and hands them to apply_key.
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

}  // namespace belz::editor
