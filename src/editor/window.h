// What the editing screen shows of the editor: the window of 21 buffer lines
// on rows 3-23 and the status rows 24 and 25. Drawing only: nothing here
// reads a key or changes the editor.
#pragma once

#include "console/console.h"
#include "editor/buffer.h"

namespace belz::editor {

// Writes lines pointer_low to pointer_high - 1 from column 1 of row 3 on,
// an empty cell as a space.
void draw_window(console::Console& console, const Editor& editor);

// Rows 24 and 25 for the cursor's place, then the cursor at (x, y): the
// start of every pass of the key loop.
void show_status(console::Console& console, const Editor& editor);

}  // namespace belz::editor
