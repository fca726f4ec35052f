/*
 * Keeps one terminal's saved and raw modes in a static record that ordinary code and signal
 * handlers share. hold_modes fills it and sets the hooks; a stop gives the saved modes back and
 * sets `stopped`, which lets the resume hook set the raw ones again. The `held` flag settles who
 * gives back: the caller that clears it does the work.
 */
#include "terminal/raw_modes.h"

#include <atomic>

#include "signals/signals.h"

namespace belz::terminal {
namespace {

// What the signal handlers reach.
struct Held {
  int fd = -1;
  termios saved{};
  termios raw{};
  ModeSteps steps;
  std::atomic<bool> held{false};
  std::atomic<bool> stopped{false};  // given back for a stop, to take again
};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");
Held shared;

void give_back_for_good() { give_back_modes(true); }

void give_back_for_stop() {
  // Noted only when modes were really given back, so that a continue with nothing held changes
  // nothing.
  if (give_back_modes(false)) shared.stopped = true;
}

void take_again_after_stop() {
  if (!shared.stopped.exchange(false)) return;
  ::tcsetattr(shared.fd, TCSANOW, &shared.raw);
  shared.held = true;
  if (shared.steps.after_take_again != nullptr) shared.steps.after_take_again();
}

}  // namespace

termios screen_modes(termios modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  // A read blocks until one byte is there, with no timer between bytes.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

termios prompt_modes(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

bool hold_modes(int fd, const termios& saved, const termios& raw, ModeSteps steps) {
  shared.fd = fd;
  shared.saved = saved;
  shared.raw = raw;
  shared.steps = steps;
  shared.stopped = false;
  // Held before the modes change, so that a signal in between gives them
  // back rather than leaving them raw.
  shared.held = true;
  signals::set_terminal_hooks({give_back_for_good, give_back_for_stop, take_again_after_stop});
  if (::tcsetattr(fd, TCSANOW, &raw) == 0) return true;
  shared.held = false;
  signals::set_terminal_hooks({});
  return false;
}

bool give_back_modes(bool for_good) {
  // Test and clear are one step, so a handler that interrupts after it returns false and runs no
  // step twice.
  if (!shared.held.exchange(false)) return false;
  ::tcsetattr(shared.fd, TCSANOW, &shared.saved);
  if (shared.steps.after_give_back != nullptr) shared.steps.after_give_back(for_good);
  return true;
}

bool take_modes_again() {
  if (!shared.held) return false;
  ::tcsetattr(shared.fd, TCSANOW, &shared.raw);
  return true;
}

void release_modes() {
  // Comes before the hooks and steps are cleared, since it still calls after_give_back from them.
  give_back_modes(true);
  signals::set_terminal_hooks({});
  shared.stopped = false;
  shared.steps = {};
}

}  // namespace belz::terminal
