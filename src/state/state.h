// The state through which the commands meet. Everything starts at 0.
#pragma once

#include <cstdint>

namespace belz::state {

struct SharedState {
  // 1 while View Output is on: encryption and decryption then also show
  // their result on the screen. Written by the main menu only.
  std::int16_t view_output = 0;
  // 1 when a command has read a word from the input stream, so that the end
  // of that word's line may still be pending there. Set by every command
  // that reads a word; read and cleared only by the listing, the one command
  // that reads a whole line.
  std::int16_t torment = 0;
};

}  // namespace belz::state
