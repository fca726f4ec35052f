// The key dialogue: how many keys (1-15), then each key, typed blind with
// one asterisk shown per character taken.
#pragma once

#include <array>
#include <cstdint>

#include "console/console.h"

namespace belz::cipher {

struct KeyTable {
  // Row k holds key k + 1 as typed, then a carriage return. Only the first
  // character of each row in use takes part in the cipher.
  std::array<std::array<unsigned char, 80>, 15> key{};
  // Rows in use after the dialogue: 1 to 15.
  std::int16_t keys = 0;
};

// Runs the dialogue: the number of keys is asked until the answer lies in
// 1-15, then each key is read with read key, which never takes from the input
// stream. Rows 0 to keys - 1 are overwritten from their start. True once
// every key is given. False when the input stream ended before the number of
// keys was given: the caller then ends its command, asking nothing more.
// Throws console::TerminalClosed when the terminal goes away.
bool key_dialogue(console::Console& console, KeyTable& table);

// The XOR of the first characters of the keys in use: all the keys together
// act as one XOR with this byte.
unsigned char combined_key(const KeyTable& table);

// Wipes the table, so that no key outlives the command that asked for it.
void forget_keys(KeyTable& table);

}  // namespace belz::cipher
