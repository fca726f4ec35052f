// The same keystrokes give the same keys at both faces: F and G's dialogue
// on the screen and the command line's on /dev/tty, fed the codes the key
// decoder makes of the bytes a terminal sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cipher/key_entry.h"
#include "cli/keys.h"
#include "cli/scripted_prompt.h"
#include "keyboard/decoder.h"
#include "support/decoding.h"
#include "support/test_support.h"

namespace belz::cli {
namespace {

struct FacesCase {
  const char* what;
  // The lines typed for the number of keys, each ended by Enter: the
  // number is the next word typed, however the lines hold it.
  std::vector<std::string> count;
  // What the terminal sends for the keys, a piece at a time: the Esc wait
  // runs out after each piece.
  std::vector<std::string> pieces;
  // Each key as its row holds it, up to and including its carriage return.
  std::vector<std::string> keys;
};

const std::string kRowOfA(79, 'a');

const FacesCase kCases[] = {
    {"Ctrl-J is no Enter", {"2"}, {"a\nb\r", "c\r"}, {"ab\r", "c\r"}},
    {"Up is its second code, an H", {"1"}, {"\x1b[Ax\r"}, {"Hx\r"}},
    {"F1 is a semicolon", {"1"}, {"\x1bOP\r"}, {";\r"}},
    {"Esc alone is ignored", {"1"}, {"a\x1b", "b\r"}, {"ab\r"}},
    {"Backspace takes nothing back", {"1"}, {"ab\x7f\bc\r"}, {"abc\r"}},
    {"code page 437 letters are ignored", {"1"}, {"\xc3\xa9z\r"}, {"z\r"}},
    {"Enter alone is a key", {"2"}, {"\r", "\r"}, {"\r", "\r"}},
    {"a full row ends at the next key", {"2"}, {kRowOfA + "b", "c\r"}, {kRowOfA + "\r", "c\r"}},
    {"Up after a full row leaves its H to the next key",
     {"2"},
     {kRowOfA + "\x1b[A", "\r"},
     {kRowOfA + "\r", "H\r"}},
    {"Enter ends one key only", {"3"}, {"x\r\r", "y\r"}, {"x\r", "\r", "y\r"}},
    {"a word that is no number is asked again, the next word answers",
     {"x 2"},
     {"a\r", "b\r"},
     {"a\r", "b\r"}},
    {"an empty line is passed over", {"", " ", "1"}, {"a\r"}, {"a\r"}},
    {"a number out of range is asked again", {"16", "0 -1", "1"}, {"a\r"}, {"a\r"}},
    {"the words after the number are no key", {"1 3 x"}, {"a\r"}, {"a\r"}},
};

std::string codes_of(const FacesCase& c) {
  keyboard::KeyDecoder decoder;
  std::string codes;
  for (const std::string& piece : c.pieces) {
    for (int code : testing::decode(decoder, piece)) codes.push_back(static_cast<char>(code));
  }
  return codes;
}

std::vector<std::string> rows_of(const engine::KeyTable& table) {
  std::vector<std::string> rows;
  for (int k = 0; k < table.keys; ++k) {
    const auto& row = table.key[static_cast<std::size_t>(k)];
    auto end = std::find(row.begin(), row.end(), keyboard::kEnter);
    rows.emplace_back(row.begin(), end == row.end() ? end : end + 1);
  }
  return rows;
}

std::vector<std::string> keys_on_the_screen(const FacesCase& c) {
  testing::Session session;
  for (const std::string& line : c.count) session.keys.type(line).type("\r");
  for (char code : codes_of(c)) session.keys.code(static_cast<unsigned char>(code));
  engine::KeyTable table;
  EXPECT_TRUE(cipher::key_dialogue(session.console, table)) << c.what;
  EXPECT_EQ(session.keys.keys_left(), 0u) << c.what;
  return rows_of(table);
}

std::vector<std::string> keys_on_the_command_line(const FacesCase& c) {
  ScriptedPrompt prompt({c.count.begin(), c.count.end()}, codes_of(c));
  engine::KeyTable table;
  EXPECT_TRUE(ask_key_table(prompt, table)) << c.what;
  EXPECT_TRUE(prompt.used_up()) << c.what;
  return rows_of(table);
}

TEST(KeyFaces, TheSameKeystrokesGiveTheSameKeysAtBothFaces) {
  for (const FacesCase& c : kCases) {
    EXPECT_EQ(keys_on_the_screen(c), c.keys) << c.what;
    EXPECT_EQ(keys_on_the_command_line(c), c.keys) << c.what;
  }
}

}  // namespace
}  // namespace belz::cli
