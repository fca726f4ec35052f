#include "cipher/key_entry.h"

#include <string>

#include "text/number.h"

namespace belz::cipher {

namespace {

constexpr std::int16_t kMaxKeys = 15;
// A row holds 79 characters and the carriage return that ends them.
constexpr int kLastKeyPosition = 79;

// Characters are tested as signed bytes, so codes 128-255 fail like the
// control codes do.
bool is_taken(unsigned char code) {
  return static_cast<signed char>(code) > 31 || code == console::kEnter;
}

// Asks until the answer lies in 1-15. False when the input has ended.
bool ask_number_of_keys(console::Console& console, std::int16_t& keys) {
  keys = 0;
  while (keys < 1 || keys > kMaxKeys) {
    console.write("\n\n\n");
    console.write("Enter the number of keys (1-15): ");
    std::string n_buffer = console.read_word();
    if (n_buffer.empty() && console.input_ended()) return false;
    keys = text::number_from_text(n_buffer);
  }
  return true;
}

void write_key_prompt(console::Console& console, std::int16_t keys, int count_keys) {
  console.write("\n\n");
  if (keys == 1) {
    console.write("Enter code key : ");
    return;
  }
  console.write("Enter code key ");
  console.write_int(count_keys + 1);
  console.write(": ");
}

// Reads one key straight from the keyboard into its row: the characters
// taken, then the carriage return. Only asterisks reach the screen.
void read_one_key(console::Console& console, std::array<unsigned char, 80>& row) {
  int position = 0;
  unsigned char get_char = 0;
  do {
    get_char = console.read_key();
    if (position == kLastKeyPosition) get_char = console::kEnter;
    if (!is_taken(get_char)) continue;
    if (get_char == console::kEnter) {
      console.write_char('\r');
    } else {
      console.write("*");
    }
    row[static_cast<std::size_t>(position++)] = get_char;
  } while (get_char != console::kEnter);
}

}  // namespace

bool key_dialogue(console::Console& console, engine::KeyTable& table) {
  if (!ask_number_of_keys(console, table.keys)) return false;
  for (int count_keys = 0; count_keys < table.keys; ++count_keys) {
    write_key_prompt(console, table.keys, count_keys);
    read_one_key(console, table.key[static_cast<std::size_t>(count_keys)]);
    console.write("\n");
  }
  return true;
}

}  // namespace belz::cipher
