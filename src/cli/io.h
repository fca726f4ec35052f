// The descriptors and the terminal a command line run works with.
#pragma once

#include <functional>
#include <memory>
#include <string>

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

}  // namespace belz::cli
