// The keys as data: the table the key dialogue fills, the one byte all its
// keys act as together, and the wipe that keeps a key from outliving its
// command.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace belz::engine {

inline constexpr std::int16_t kMaxKeys = 15;
// A row holds 79 characters and the carriage return that ends them.
inline constexpr std::size_t kMaxKeyLength = 79;
using KeyRow = std::array<unsigned char, kMaxKeyLength + 1>;

struct KeyTable {
  // Row k holds key k + 1 as typed, then a carriage return. Only the first
  // character of each row in use takes part in the cipher.
  std::array<KeyRow, kMaxKeys> key{};
  // Rows in use after the dialogue: 1 to 15.
  std::int16_t keys = 0;
};

// The XOR of the first characters of the keys in use: all the keys together
// act as one XOR with this byte.
unsigned char combined_key(const KeyTable& table);

// Wipes the table, so that no key outlives the command that asked for it.
void forget_keys(KeyTable& table);

}  // namespace belz::engine
