#include "engine/keys.h"

#include <cstddef>

namespace belz::engine {

unsigned char combined_key(const KeyTable& table) {
  unsigned char combined = 0;
  for (int k = 0; k < table.keys && k < static_cast<int>(table.key.size()); ++k)
    combined ^= table.key[static_cast<std::size_t>(k)][0];
  return combined;
}

void forget_keys(KeyTable& table) {
  // Written through a volatile pointer so that the wipe of a table about to
  // go out of scope is not optimised away.
  for (auto& row : table.key) {
    volatile unsigned char* cell = row.data();
    for (std::size_t i = 0; i < row.size(); ++i) cell[i] = 0;
  }
  table.keys = 0;
}

}  // namespace belz::engine
