// The command line: encrypt, decrypt, check and recover, file by file, for
// scripts, without the full-screen program and without opening its
// terminal. Each failure is one line on standard error, "belzanthor: NAME:
// reason"; the other files of the run are still processed.
#pragma once

#include <string>
#include <vector>

#include "cli/io.h"

namespace belz::cli {

// Runs the words after the program's name. Gives the exit status: 0 when
// every file succeeded, 1 when one failed, 2 for a usage error (reported
// before any file is touched). First, each earlier save that a killed run
// left part way is told on standard error, once.
int run_command_line(const std::vector<std::string>& words, const Io& io);

}  // namespace belz::cli
