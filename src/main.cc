#include <csignal>
#include <cstdio>
#include <string>

#include "console/terminal.h"
#include "shell/shell.h"

int main() {
  std::string error;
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
  }
}
