// Large File Encryption (F) and Decryption (G) with the clock that paces
// their progress display given from outside, so that tests need not wait.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "state/state.h"

namespace belz::cipher {

// Milliseconds since some fixed moment.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now_ms() = 0;
};

// The machine's monotonic clock.
class SteadyClock final : public Clock {
 public:
  std::int64_t now_ms() override;
};

// F and G as cipher.h describes them. A run that lasts longer than a moment
// shows a progress bar, redrawn a few times a second by the clock, and Esc
// then cancels it.
void encrypt_large(console::Console& console, state::SharedState& state, Clock& clock);
void decrypt_large(console::Console& console, state::SharedState& state, Clock& clock);

}  // namespace belz::cipher
