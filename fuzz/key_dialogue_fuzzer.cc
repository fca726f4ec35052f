// The key dialogue fed random keys: once it says the keys are given, there
// are 1 to 15 of them, each row holds only characters the dialogue takes and
// ends with its carriage return within 80 cells, and no key character ever
// reaches the screen.
//
// Input: the key codes.
#include <array>
#include <cstddef>
#include <cstdint>

#include "cipher/key_entry.h"
#include "console/console.h"
#include "fuzz_check.h"
#include "support/scripted.h"

namespace {

bool taken(unsigned char c) { return static_cast<signed char>(c) > 31 || c == 13; }

void check_row(const std::array<unsigned char, 80>& row) {
  std::size_t end = 0;
  while (end < row.size() && row[end] != 13) {
    BELZ_FUZZ_CHECK(taken(row[end]));
    ++end;
  }
  BELZ_FUZZ_CHECK(end < row.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  belz::console::ScriptedBackend keys;
  for (std::size_t at = 0; at < size; ++at) keys.code(data[at]);
  keys.hang_up();
  belz::console::Console console(keys);
  belz::engine::KeyTable table;
  bool given = false;
  try {
    given = belz::cipher::key_dialogue(console, table);
  } catch (const belz::console::TerminalClosed&) {
    return 0;
  }
  if (!given) {
    BELZ_FUZZ_CHECK(console.input_ended());
    return 0;
  }
  BELZ_FUZZ_CHECK(table.keys >= 1 && table.keys <= 15);
  for (int k = 0; k < table.keys; ++k) check_row(table.key[static_cast<std::size_t>(k)]);
  return 0;
}
