// What a file helper's blocking wait may be left for, besides an ending
// signal: a descriptor to watch (the keyboard's, for a command) and a
// question asked each time it becomes readable.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace belz::files {

// While a read or write waits for a FIFO or a device, `watched` is watched
// beside it; each time one of its descriptors is readable `asked` runs, and
// true abandons the call as an ending signal does. `asked` should take what
// made it readable, or the wait asks again at once.
struct GiveUp {
  platform::Watched watched;
  std::function<bool()> asked;
  // For a wait that pauses and looks again (the wait for another save's
  // lock): asked without waiting after each pause, for what `asked` left
  // half read, such as a lone Esc whose key delay was still running.
  std::function<bool()> asked_again = nullptr;
  // Told once, when a read of a FIFO begins to wait for the FIFO's first
  // writer, so that the screen can say what is awaited.
  std::function<void()> writer_awaited = nullptr;
  // Told before each wait begins, so that the screen shows what the user
  // is to see while the program waits.
  std::function<void()> waiting = nullptr;
};

}  // namespace belz::files
