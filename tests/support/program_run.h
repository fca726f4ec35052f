// The program run by sh in a folder of its own, for the tests of how it
// ends. Its pid, its exit status and the terminal modes before and after it
// are noted beside that folder, each note written whole so that a poll never
// sees half of one; then sh reads one line from the terminal and notes it,
// which shows what the program left for the next reader.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace belz::testing {

// Polls until the file exists: what it holds then, or "" when it never came.
std::string wait_for_file(const std::string& path);

class ProgramRun {
 public:
  ProgramRun();

  // The sh command line to run in the terminal.
  std::string command() const;
  // A path in the folder the program works in.
  std::string operator/(std::string_view name) const;
  // The names in the folder the program works in, sorted.
  std::vector<std::string> names() const;

  // Each waits for its note, up to a generous bound. The pid, or 0 when it
  // never came.
  pid_t pid() const;
  // The exit status as sh prints it ("0\n"), or "" when the program never
  // ended.
  std::string status() const;
  // The line read from the terminal after the program, with its line feed.
  std::string line_after() const;
  // Whether the program holds open a file of its folder other than those
  // named: a save's temporary file, which has no name where the system
  // offers unnamed files.
  bool holds_a_file_besides(const std::vector<std::string>& names) const;

  // The terminal modes after the program equal those before it, with
  // canonical input, echo, signal keys, flow control, carriage-return
  // translation and output processing on.
  void expect_terminal_restored() const;

 private:
  TempDir dir_;
  std::string work_;
};

}  // namespace belz::testing
