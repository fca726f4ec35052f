/*
 * Settles the number of keys first, then fills that many table rows in order, each after its own
 * prompt. The count is kept in the table, where it bounds the row loop. A false from either step
 * ends the dialogue at once, leaving what was stored so far.
 */
#include "engine/key_dialogue.h"

#include <cstddef>
#include <cstdint>

#include "keyboard/codes.h"
#include "text/number.h"

namespace belz::engine {
namespace {

bool ask_number_of_keys(KeyInput& input, const KeyLayout& layout, std::int16_t& keys) {
  // Zero lies outside the range, so the question is put at least once whatever the table held.
  keys = 0;
  while (keys < 1 || keys > kMaxKeys) {
    input.write(layout.before_number);
    input.write("Enter the number of keys (1-15): ");
    std::optional<std::string> answer = input.read_answer();
    if (!answer) return false;
    keys = text::number_from_text(*answer);
  }
  return true;
}

void write_key_prompt(KeyInput& input, const KeyLayout& layout, std::int16_t keys, int count_keys) {
  input.write(layout.before_key);
  if (keys == 1) {
    input.write("Enter code key : ");
    return;
  }
  input.write("Enter code key " + std::to_string(count_keys + 1) + ": ");
}

// Reads one key into its row: the characters taken, then the carriage
// return. False when the keyboard went.
bool read_one_key(KeyInput& input, const KeyLayout& layout, KeyRow& row) {
  std::size_t position = 0;
  unsigned char get_char = 0;
  do {
    std::optional<unsigned char> code = input.read_code();
    if (!code) return false;
    // At position 79 the forced Enter goes into the row's last cell, index 79, and ends the loop
    // before position can pass the row.
    get_char = position == kMaxKeyLength ? keyboard::kEnter : *code;
    // This jumps to the loop's test, which an ignored code cannot end, since Enter is always
    // taken.
    if (!is_taken(get_char)) continue;
    input.write(get_char == keyboard::kEnter ? layout.enter_shown : "*");
    row[position++] = get_char;
  } while (get_char != keyboard::kEnter);
  return true;
}

}  // namespace

// Characters are tested as signed bytes, so codes 128-255 fail like the
// control codes do.
bool is_taken(unsigned char code) {
  // Code 200 reads as -56 and fails, while 127 passes.
  return static_cast<signed char>(code) > 31 || code == keyboard::kEnter;
}

bool key_dialogue(KeyInput& input, KeyTable& table, const KeyLayout& layout) {
  if (!ask_number_of_keys(input, layout, table.keys)) return false;
  for (int count_keys = 0; count_keys < table.keys; ++count_keys) {
    write_key_prompt(input, layout, table.keys, count_keys);
    if (!read_one_key(input, layout, table.key[static_cast<std::size_t>(count_keys)])) return false;
    input.write("\n");
  }
  return true;
}

}  // namespace belz::engine
