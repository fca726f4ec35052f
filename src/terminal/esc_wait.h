// How long a lone Esc is waited on before it counts as the Esc key rather
// than the start of a sequence, as curses programs take it: ESCDELAY
// milliseconds when that variable holds a number up to 10000, 40 otherwise.
#pragma once

namespace belz::terminal {

int esc_wait_ms();

}  // namespace belz::terminal
