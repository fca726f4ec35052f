// The text editor of the main menu: T.
#pragma once

#include "console/console.h"
#include "state/state.h"

namespace belz::editor {

// T: one visit of the editor, from an empty 300-line buffer to leaving.
void editor(console::Console& console, state::SharedState& state);

}  // namespace belz::editor
