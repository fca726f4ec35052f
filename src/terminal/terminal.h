// The real terminal as a console backend: termios raw mode, the screen drawn
// with escape sequences of our own, keys decoded from what the terminal
// sends. Only this backend touches the terminal, termios or signals.
//
// While it runs, the terminal is in raw mode without signals or flow
// control (Ctrl-C arrives as 3, Ctrl-Z as 26, Ctrl-S as 19) on the
// alternate screen with the keypad's transmit mode on and kitty's keyboard
// protocol asked for (but on the Linux console, which has neither), and the
// 80x25 screen stands in its top-left corner. The modes it changes are
// asked about first (DECRQM) and given back as the terminal's answers tell
// it found them, or as usual where no answer comes; nothing waits for one.
// A terminal smaller than 80x25 shows a short notice until it is enlarged.
// Esc alone is told from the start of a sequence by a wait of 40 ms, or of
// ESCDELAY milliseconds when that variable holds a number up to 10000.
//
// The signals are the signals room's (signals/signals.h); the terminal
// registers what its handlers do to it. An ending signal is acted on by the
// wait that sees it, which throws console::TerminalClosed with its number; main
// restores the terminal and raises it again. A crash signal gives the
// terminal back in its handler. A job-control stop gives it back and takes
// it again once continued, and the next wait redraws the whole screen.
// Output waits beside the ending signals too, so that a terminal that takes
// no output cannot hold the program past one. Keys that arrive while the
// terminal is too small are dropped, but for Ctrl-C and Esc, whose wait
// throws console::QuitAsked; a terminal smaller than 80x25 at start is asked
// to grow to 80x25 and, on the way out, to take its old size back.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"

namespace belz::terminal {

class TerminalBackend : public console::Backend {
 public:
  // Takes over the terminal on standard input and output. Returns null,
  // with the reason in *error, when they are not a terminal or it cannot be
  // set up; the terminal is then left as it was. One at a time.
  static std::unique_ptr<TerminalBackend> open(std::string* error);
  ~TerminalBackend() override;  // restores the terminal

  // Gives the terminal back as it was found: modes, main screen, cursor,
  // and the old size when it was asked to change it. Safe to call more than
  // once. Keys typed but not read are dropped, so that the key that ended
  // the program does not reach the shell.
  virtual void restore() = 0;

 protected:
  TerminalBackend() = default;
};

}  // namespace belz::terminal
