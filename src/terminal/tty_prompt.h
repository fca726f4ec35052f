// A few lines of questions on the controlling terminal (/dev/tty), for a
// program whose standard input and output are files or pipes: the keys of
// the command line are asked here. No screen of its own and no alternate
// screen: the prompts stand in the terminal's scrollback like any shell
// prompt.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace belz::terminal {

// What a question on a terminal needs.
class Prompt {
 public:
  virtual ~Prompt() = default;
  // Shows the text at once.
  virtual void write(std::string_view text) = 0;
  // A line typed, echoed by the prompt (Backspace and Ctrl-U edit it),
  // without its Enter. nullopt at the end of the input (Ctrl-D at the
  // start of the line), when the terminal goes away or an ending signal
  // arrives. The terminal's own echo and line editing are off from the
  // first read to the end of the prompt, so nothing typed ahead is shown.
  virtual std::optional<std::string> read_line() = 0;
  // One byte typed, not echoed (Enter gives 13). -1 when the terminal goes
  // away or an ending signal arrives.
  virtual int read_byte() = 0;
  // One key typed, not echoed, as the DOS keyboard gives it
  // (keyboard/decoder.h): Enter gives 13, Up 0 and then 72, a lone Esc 27
  // once the Esc wait has passed. -1 when the terminal goes away or an
  // ending signal arrives.
  virtual int read_code() = 0;
};

// Opens /dev/tty and takes the terminal's exclusive lock (flock on its
// device node), waiting while another prompt on it holds it; the lock is
// the prompt's until it goes, so that a whole dialogue is asked at once.
// Null, with the reason in *error, when the process has no controlling
// terminal or an ending signal came during the wait. The terminal's modes are restored whenever a
// read returns and when the prompt goes.
std::unique_ptr<Prompt> open_tty_prompt(std::string* error);

// The lock of the prompts above without a prompt, for a line written to
// the terminal that is not to land in another run's dialogue: waits while
// a prompt on the controlling terminal holds it, and holds it until it
// goes. Holds nothing when there is no controlling terminal or an ending
// signal came during the wait; the line is then written all the same.
class TerminalTurn {
 public:
  TerminalTurn();
  ~TerminalTurn();
  TerminalTurn(const TerminalTurn&) = delete;
  TerminalTurn& operator=(const TerminalTurn&) = delete;

 private:
  int lock_fd_ = -1;
};

}  // namespace belz::terminal
