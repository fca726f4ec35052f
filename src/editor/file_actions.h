// Open and Save of the editor menu, through the file helpers.
#pragma once

#include "console/console.h"
#include "editor/buffer.h"
#include "state/state.h"

namespace belz::editor {

// The longest file name the editor takes: its name buffers hold 80
// characters with the terminating zero. A longer name is refused as a file
// that cannot be opened or written, never cut to another name.
inline constexpr std::size_t kMaxName = 79;

// O: asks for a file name and reads the file as text over the buffer from
// cell (0, 0) on; every cell after the file's text keeps what it held. A
// line end becomes one space cell and the next line starts on the next
// buffer line; a line longer than 80 characters goes on at the start of the
// next buffer line. Reading stops once line 299 is complete; if more of the
// file is left, a notice says so. A file that cannot be opened leaves the
// buffer unchanged and shows "Error opening file..."; a read that fails part
// way shows "Error reading file...", keeping what was read. Each notice
// waits for a key. When the input stream has ended, nothing is read.
// Changes neither max_i nor saved; sets opened_since_scan.
void open_file(console::Console& console, state::SharedState& state, Editor& editor);

// S (clear_first set) and the save offered on leaving: asks for a file name
// and writes lines 0 to max_i as the last trailing-line scan left it (line
// 0 before any), after a scan of its own when Open changed the text since
// the last one. Each line is 80 characters with empty cells as spaces and
// no line breaks; the file is replaced only once the new one is complete.
// On success the empty cells written
// become spaces in the buffer, saved becomes 0 and the result is true. A
// file that cannot be written shows "Error writing file..." and waits for a
// key; then, as when the input stream has ended, the result is false and
// the buffer, saved and any earlier file are as they were.
bool save_file(console::Console& console, state::SharedState& state, Editor& editor,
               bool clear_first);

}  // namespace belz::editor
