// The key dialogue, written once for both faces: the number of keys asked
// until it lies in 1-15, then each key read code by code from the keyboard,
// one asterisk shown for every character taken. The full-screen commands
// run it over the console, the command line over its /dev/tty prompt; the
// same keystrokes give the same keys at both.
//
// The rules, the original program's:
// - A code is taken when, read as a signed byte, it is above 31, or when it
//   is Enter (13), which ends the key. Every other code is ignored, neither
//   shown nor stored: Backspace, Tab, Esc, Ctrl-J (10) and the codes
//   128-255 among them. A character once taken cannot be taken back.
// - A key without a character code arrives as 0, then its DOS second code
//   (keyboard/codes.h): the 0 is ignored and the second code counts as a
//   character, so Up (72) adds an H and F1 (59) a semicolon.
// - Once a row holds 79 characters, the next code read ends the key as
//   Enter would, whatever it was. When that code is the 0 of a key without
//   a character code, its second code is left to the next key.
// - Every key begins with a code read afresh: the Enter that ended one key
//   does not end the next.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/keys.h"

namespace belz::engine {

// A code the dialogue takes into a key: above 31 as a signed byte, or Enter.
bool is_taken(unsigned char code);

// One face's keyboard and screen, as the dialogue needs them.
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // The answer to the number of keys: the next word typed. nullopt once
  // the input has ended.
  virtual std::optional<std::string> read_answer() = 0;
  // The next key code, straight from the keyboard. nullopt when the
  // keyboard has gone; a face may throw instead.
  virtual std::optional<unsigned char> read_code() = 0;
  // Shows the text at once.
  virtual void write(std::string_view text) = 0;
};

// Where the dialogue's lines fall: what a face writes before the number
// prompt and before each key prompt, and how a taken Enter is shown.
struct KeyLayout {
  std::string_view before_number;
  std::string_view before_key;
  std::string_view enter_shown;
};

// The screen's layout: blank rows between the prompts, and Enter shown by
// returning to the start of its row.
inline constexpr KeyLayout kScreenLayout{"\n\n\n", "\n\n", "\r"};
// A terminal's scrollback: one line for each prompt.
inline constexpr KeyLayout kLineLayout{"", "", ""};

// Runs the dialogue into the table: rows 0 to keys - 1 are overwritten from
// their start. True once every key is given; false when the input ended
// before the number of keys was given, or the keyboard went during a key.
bool key_dialogue(KeyInput& input, KeyTable& table, const KeyLayout& layout);

}  // namespace belz::engine
