// The keys as data: the table the key dialogue fills, the one byte all its
// keys act as together, and the wipe that keeps a key from outliving its
// command.
#pragma once

#include <array>
#include <cstdint>

namespace belz::engine {

struct KeyTable {
  // Row k holds key k + 1 as typed, then a carriage return. Only the first
  // character of each row in use takes part in the cipher.
  std::array<std::array<unsigned char, 80>, 15> key{};
  // Rows in use after the dialogue: 1 to 15.
  std::int16_t keys = 0;
};

// The XOR of the first characters of the keys in use: all the keys together
// act as one XOR with this byte.
unsigned char combined_key(const KeyTable& table);

// Wipes the table, so that no key outlives the command that asked for it.
void forget_keys(KeyTable& table);

}  // namespace belz::engine
