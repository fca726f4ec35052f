// The keys of the editing screen: what each does to the editor, the wrap and
// clamp that keep the cursor on the screen, and the redraw a key asks for.
#pragma once

#include "console/console.h"
#include "editor/buffer.h"

namespace belz::editor {

// One key of the editing screen after it was read: its action, then wrap
// and clamp, then the redraw if one was asked for. second is the second code
// of an extended key (first = 0) and is not looked at otherwise. Returns
// false for Esc, which ends the editing screen and does nothing else. Any
// pair of codes keeps the invariants of Editor; this is the core that tests
// and a fuzzer drive.
bool apply_key(console::Console& console, Editor& editor, unsigned char first,
               unsigned char second);

}  // namespace belz::editor
