// The console every screen of the program works through: an 80x25 screen,
// a keyboard of codes 0-255, and the input stream that delivers typed lines.
//
// A key without a character code (arrows, page keys, Ins, Del, function
// keys) reads as 0 followed by its second code. Read key and key waiting see
// only the keyboard; text pending in the input stream is invisible to them.
//
// Two backends stand behind it: the real terminal (terminal/terminal.h) and a
// scripted one built only into the tests (tests/support/scripted.h).
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "keyboard/codes.h"
#include "platform/platform.h"

namespace belz::console {

// The codes of the DOS keyboard (keyboard/codes.h), under the console's
// names as well.
namespace key = keyboard::key;
using keyboard::kBackspace;
using keyboard::kEnter;
using keyboard::kEsc;
using keyboard::kTab;

// Thrown from a keyboard wait when the terminal has gone away (hang-up, end
// of file, EIO) or a signal asked the program to end. It is not an error a
// command could handle: it unwinds to main, which restores the terminal and
// ends the program; on the way every open file helper removes what it left.
class TerminalClosed : public std::runtime_error {
 public:
  explicit TerminalClosed(int signal_number = 0)
      : std::runtime_error("terminal closed"), signal_number_(signal_number) {}
  // The signal that ended the program, or 0 when the terminal went away.
  int signal_number() const { return signal_number_; }

 private:
  int signal_number_;
};

// Thrown from a keyboard wait when the user asked to leave where no screen
// of the program can take the key: Ctrl-C or Esc at the notice of a
// terminal too small. It unwinds to main as TerminalClosed does; main gives
// the terminal back and ends with status 0, as the end screen of Q does.
class QuitAsked : public std::runtime_error {
 public:
  QuitAsked() : std::runtime_error("quit asked") {}
};

// What a console backend provides. The console keeps the screen model and
// hands it over whenever the user is about to see it.
class Backend {
 public:
  virtual ~Backend() = default;
  // Shows the screen as it is now; called before every wait for a key.
  virtual void present(const Screen& screen) = 0;
  // The next key code, waiting for as long as it takes. Throws TerminalClosed.
  virtual unsigned char read_code() = 0;
  // True when a code can be read at once; the code stays unread. A key
  // whose sequence has begun is waited for, for the pause that tells a
  // lone Esc from a sequence at most, so that a lone Esc counts at once.
  // With block set, waits until a code can be read. Throws TerminalClosed.
  virtual bool code_waiting(bool block) = 0;
  // Called once key_fds() were readable: true when what made it so gave a
  // code, which stays unread. Waits out a sequence begun, never a key
  // still to come. Throws TerminalClosed.
  virtual bool code_arrived() { return code_waiting(false); }
  // Returns after the given time. Throws TerminalClosed.
  virtual void sleep_ms(int milliseconds) = 0;
  // Descriptors, watched together, one of which is readable when a key may
  // have arrived, for a wait of something else that keys may end; none
  // when there are none.
  virtual platform::Watched key_fds() const { return {}; }
  // Milliseconds since some fixed moment, never going back: the one clock
  // of the program, so that a scripted console can keep its own time.
  virtual std::int64_t now_ms() = 0;
};

class Console {
 public:
  explicit Console(Backend& backend) : backend_(backend) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Screen.
  void clear_screen() { screen_.clear(); }
  void place_cursor(int column, int row) { screen_.place_cursor(column, row); }
  void cursor_shape(CursorShape shape) { screen_.set_cursor_shape(shape); }
  void write(std::string_view text) { screen_.write(text); }
  void write_char(char c) { screen_.put(static_cast<unsigned char>(c)); }
  void write_int(int value);
  const Screen& screen() const { return screen_; }
  // Sends the screen to the terminal now, without looking at the keys: for
  // a text that stands only a moment before the next screen replaces it,
  // or for a wait of something other than a key.
  void show() { backend_.present(screen_); }

  // Keyboard.
  unsigned char read_key();
  bool key_waiting();
  // Polls key waiting until a key waits; the key stays unread.
  void wait_for_key();
  void delay(int milliseconds);
  // For a wait of something else that Esc may leave: key_fds() are readable
  // when a key may have arrived, and then escape_typed() looks at the keys
  // that have come (a sequence begun is waited out, a key to come never)
  // and tells whether an Esc is among them. With an Esc, the keys up to it
  // are dropped, as typed for the wait it ends, and those behind it stay;
  // without one, every key stays for what follows, as typed-ahead keys do.
  platform::Watched key_fds() const { return backend_.key_fds(); }
  bool escape_typed();
  // The same without key_fds() readable first; the keys other than an Esc
  // are dropped, a key's second code with it.
  bool escape_waiting();
  std::int64_t now_ms() { return backend_.now_ms(); }

  // Input stream. Lines are typed with echo: printable characters and Tab,
  // Backspace to erase, Enter or Ctrl-J to end the line. Ctrl-D or Ctrl-Z
  // typed at the start of a line ends the input of the read that waits for
  // it, which then gives "" and sets input_ended(); as in a Unix terminal,
  // the next read waits for a fresh line.
  //
  // Skips white space (codes 9-13 and 32), line ends included, then takes
  // characters up to the next white space, which stays pending. The word is
  // taken whole, up to the 4095 characters of the longest path; a longer
  // typed line stops at a length that no path can have.
  std::string read_word();
  // Takes characters until a line feed (removed, not stored) or count - 1
  // are stored; in the second case the rest of the line stays pending.
  std::string read_line(int count);
  // True when the last read word or read line gave "" because the input
  // was ended at the start of a line.
  bool input_ended() const { return input_ended_; }
  // True while typed text, at least the end of a line, waits in the stream.
  bool text_pending() const { return pending_start_ < pending_.size(); }

 private:
  bool take_held_escape();
  void hold_waiting_codes();
  bool take_line();
  void echo_backspace();
  int echo_typed(unsigned char code);

  Backend& backend_;
  Screen screen_;
  std::string pending_;  // typed text not yet read, line feeds included
  std::size_t pending_start_ = 0;
  bool input_ended_ = false;
  // The last code read key gave was the 0 of an extended key.
  bool second_code_next_ = false;
  // Codes taken from the backend by a wait that looked for an Esc, to be
  // read before the backend's.
  std::deque<unsigned char> held_;
};

// 'a'-'z' become 'A'-'Z'; every other code is unchanged.
unsigned char upper_case(unsigned char code);

}  // namespace belz::console
