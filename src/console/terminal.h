// The real terminal as a console backend: termios raw mode, the screen drawn
// with escape sequences of our own, keys decoded from what the terminal
// sends. Only this backend touches the terminal, termios or signals.
//
// While it runs, the terminal is in raw mode without signals or flow
// control (Ctrl-C arrives as 3, Ctrl-Z as 26, Ctrl-S as 19) on the
// alternate screen, and the 80x25 screen stands in its top-left corner. A
// terminal smaller than 80x25 shows a short notice until it is enlarged.
// Esc alone is told from the start of a sequence by a wait of 40 ms, or of
// ESCDELAY milliseconds when that variable holds a number up to 10000.
//
// SIGTERM, SIGHUP, SIGINT and SIGQUIT (unless they were ignored when the
// program started, as nohup does) are only noted: the wait that sees one
// throws TerminalClosed with its number, and main restores the terminal and
// raises it again. A crash signal restores the terminal in its handler and
// is raised again at once. SIGPIPE is ignored.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"

namespace belz::console {

class TerminalBackend : public Backend {
 public:
  // Takes over the terminal on standard input and output. Returns null,
  // with the reason in *error, when they are not a terminal or it cannot be
  // set up; the terminal is then left as it was. One at a time.
  static std::unique_ptr<TerminalBackend> open(std::string* error);
  ~TerminalBackend() override;  // restores the terminal

  // Gives the terminal back as it was found: modes, main screen, cursor.
  // Safe to call more than once; keys typed but not read stay for the next
  // program.
  virtual void restore() = 0;

 protected:
  TerminalBackend() = default;
};

}  // namespace belz::console
