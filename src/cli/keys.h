// The keys of a command-line run, from the options or asked on the
// terminal, reduced to the combined key the cipher uses.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/keys.h"
#include "terminal/tty_prompt.h"

namespace belz::cli {

// 15 keys of 79 characters with CR LF take 1215 bytes; a key file larger
// than this is not one, and is refused before more of it is read.
inline constexpr std::size_t kMaxKeyFileBytes = 4096;

// The combined key of keys given as words, taken as the key dialogue takes
// typed keys: a character that the dialogue would ignore (a control
// character, a byte of 128 or above) is skipped, and a key with no character
// taken acts as Enter alone. nullopt with the reason in *error for no keys,
// more than 15, or a key of 0 or more than 79 bytes.
std::optional<unsigned char> combined_key_of(const std::vector<std::string>& keys,
                                             std::string* error);

// The keys of a key file, one a line; carriage returns are dropped and a
// last line feed ends the last key. An empty line is the key typed as Enter
// alone (13); a line holding a character the key dialogue cannot take (a
// Tab, a control character, a byte of 128 or above) is refused with its
// number. nullopt with the reason in *error then, and when the file cannot
// be read or holds more than kMaxKeyFileBytes, which is told from its size
// or once that many bytes and one have come, whatever the file (/dev/zero,
// say).
// A path of "-" is standard_input, read as far as the limit.
std::optional<std::vector<std::string>> read_key_file(const std::string& path, std::string* error,
                                                      int standard_input = 0);

// The key dialogue on a terminal: "Enter the number of keys (1-15): " until
// the answer lies in 1-15, then "Enter code key N: " for each, every
// character taken echoed as an asterisk, Enter ending it; the full-screen
// dialogue's rules (engine/key_dialogue.h), one line for each prompt. False
// when the input ends or the terminal goes.
bool ask_key_table(terminal::Prompt& prompt, engine::KeyTable& table);
// The same, reduced to the combined key, the table wiped; nullopt when the
// dialogue did not end.
std::optional<unsigned char> ask_keys(terminal::Prompt& prompt);

}  // namespace belz::cli
