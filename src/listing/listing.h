// The file listing of the main menu: L.
#pragma once

#include "console/console.h"
#include "state/state.h"

namespace belz::listing {

// L: asks for a file-name pattern ("*.*" for an empty answer), lists the
// names of the ordinary files that match it fifteen to a page with a pause
// between pages, and waits for a key. A page holds fewer names when long
// names would need more rows than the screen has below the heading: the
// heading and every name of a page are on the screen at its pause. Names
// are shown as text::shown_from_path gives them. When state.torment is
// 1, the rest of the line an earlier read word left pending is thrown away
// first, and torment goes back to 0. A pattern that finds nothing, or a folder that
// cannot be read, shows "File does not exist...". The search: file_search.h.
void directory(console::Console& console, state::SharedState& state);

}  // namespace belz::listing
