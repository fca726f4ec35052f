// The modes of the one terminal the process holds raw, and the signal hooks
// that give them back before a stop or an end and take them again once the
// program is continued, as full-screen programs (vim, less) and password
// prompts (OpenSSH's readpassphrase) do. Both the full-screen backend and
// the /dev/tty prompt hold their terminal through here. Signal handlers
// cannot be handed an object, so a process holds one terminal at a time.
#pragma once

#include <termios.h>

namespace belz::terminal {

// The modes of the full screen: no echo, no line editing, no signals, no
// flow control, no output processing, eight-bit characters.
termios screen_modes(termios modes);
// The modes of a question answered key by key: no echo and no line
// editing, Enter read as 13; Ctrl-C still sends its signal.
termios prompt_modes(termios modes);

// What a holder does around the modes, in the signal handlers as well as
// outside them, so only what is safe there; either may be null.
struct ModeSteps {
  // After the modes are given back; for_good when the program ends.
  void (*after_give_back)(bool for_good) = nullptr;
  // After the modes are taken again once the program is continued.
  void (*after_take_again)() = nullptr;
};

// Sets raw on fd, to give saved back later, and sets the signal hooks.
// False, with errno set, when the modes cannot be set: nothing is held then.
bool hold_modes(int fd, const termios& saved, const termios& raw, ModeSteps steps = {});
// Gives the saved modes back, then runs after_give_back. False when no
// modes were held. Safe in a signal handler; the hooks stay set.
bool give_back_modes(bool for_good);
// Sets the raw modes again while they are held, after something else may
// have changed them; false when none are held.
bool take_modes_again();
// Gives the modes back for good, if still held, and drops the hooks.
void release_modes();

}  // namespace belz::terminal
