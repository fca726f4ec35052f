// The real terminal as a console backend: termios raw mode, the screen drawn
// with escape sequences of our own, keys decoded from what the terminal
// sends. Only this backend touches the terminal, termios or signals.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"

namespace belz::console {

class TerminalBackend : public Backend {
 public:
  // Takes over the controlling terminal on standard input and output.
  // Returns null, with the reason in *error, when there is no terminal.
  static std::unique_ptr<TerminalBackend> open(std::string* error);
  ~TerminalBackend() override;  // restores the terminal

  // Gives the terminal back as it was found. Safe to call more than once.
  virtual void restore() = 0;

 protected:
  TerminalBackend() = default;
};

}  // namespace belz::console
