// The file listing of the main menu: L.
#pragma once

#include "console/console.h"
#include "shell/state.h"

namespace belz::listing {

// L: lists the ordinary files that match a typed pattern, fifteen a page.
void directory(console::Console& console, shell::SharedState& state);

}  // namespace belz::listing
