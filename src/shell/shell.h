// The main menu: the program's whole run, from the first menu to the end
// screen.
#pragma once

#include "console/console.h"

namespace belz::shell {

// Runs the main menu until Q, then the end screen. Returns the exit status,
// 0. Throws console::TerminalClosed when the terminal goes away.
int main_menu(console::Console& console);

}  // namespace belz::shell
