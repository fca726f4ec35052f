// The command line: encrypt, decrypt, check and recover, file by file, for
// scripts, without the full-screen program and without opening its
// terminal. Each failure is one line on standard error, "belzanthor: NAME:
// reason"; the other files of the run are still processed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "terminal/tty_prompt.h"

namespace belz::cli {

// What the command line works with, so that tests can give their own.
struct Io {
  int in = 0;
  int out = 1;
  int err = 2;
  bool out_is_terminal = false;  // decrypted text is then shown safely
  bool err_is_terminal = false;  // progress and summaries are then shown
  // Opens the terminal to ask the keys on; null (with the reason) when
  // there is none.
  std::function<std::unique_ptr<terminal::Prompt>(std::string* error)> open_prompt;
};

// Runs the words after the program's name. Gives the exit status: 0 when
// every file succeeded, 1 when one failed, 2 for a usage error (reported
// before any file is touched).
int run_command_line(const std::vector<std::string>& words, const Io& io);

}  // namespace belz::cli
