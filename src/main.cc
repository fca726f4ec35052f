// The program: the main menu on the real terminal. The terminal is given
// back on every way out; a signal that ended the run is raised again once
// it is, so the parent sees how the program ended.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "console/terminal.h"
#include "shell/shell.h"
#include "signals/signals.h"

int main() {
  std::string error;
  // Before the terminal, which passes the end signals on to it.
  belz::signals::install();
  auto terminal = belz::console::TerminalBackend::open(&error);
  if (!terminal) {
    std::fprintf(stderr, "belzanthor: %s\n", error.c_str());
    return 1;
  }
  belz::console::Console console(*terminal);
  try {
    int status = belz::shell::main_menu(console);
    terminal->restore();
    return status;
  } catch (const belz::console::TerminalClosed& closed) {
    terminal->restore();
    if (closed.signal_number() != 0) {
      std::signal(closed.signal_number(), SIG_DFL);
      std::raise(closed.signal_number());
    }
    return 1;
  } catch (const std::exception& failure) {
    terminal->restore();
    std::fprintf(stderr, "belzanthor: %s\n", failure.what());
    return 1;
  }
}
