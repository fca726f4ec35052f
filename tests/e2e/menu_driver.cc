// The full-screen program with its keys from a script instead of a
// terminal, for tests only: the main menu runs as the program runs it (its
// signals set up, the saves of earlier runs settled), the first argument's
// bytes being its key codes ("\r" Enter). A test runs a save from the menu
// with it under strace and kills it at a chosen system call, as it does a
// command line, without a terminal between them. The run ends with status
// 0 when the menu waits for a key the script does not hold, after writing
// the screen shown then on standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "console/console.h"
#include "shell/shell.h"
#include "signals/signals.h"
#include "support/scripted.h"
#include "support/test_support.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s KEYS\n", argv[0]);
    return 2;
  }
  if (!belz::signals::install()) {
    std::fprintf(stderr, "cannot set up the signals: %s\n", std::strerror(errno));
    return 1;
  }
  belz::console::ScriptedBackend keys;
  keys.type(argv[1]);
  belz::console::Console console(keys);
  int status = 0;
  try {
    belz::shell::main_menu(console);
  } catch (const belz::console::ScriptExhausted&) {
    // Where the script ends: what it asked for is done.
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    status = 1;
  }
  std::fputs(belz::testing::screen_text(keys.shown()).c_str(), stdout);
  return status;
}
