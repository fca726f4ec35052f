#include "cipher/key_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/test_support.h"

namespace belz::cipher {
namespace {

using testing::Session;

constexpr unsigned char kCtrlD = 4;

// The characters of a key row up to and including its carriage return.
std::string row_as_typed(const engine::KeyTable& table, int k) {
  const auto& row = table.key[static_cast<std::size_t>(k)];
  auto end = std::find(row.begin(), row.end(), console::kEnter);
  EXPECT_NE(end, row.end()) << "key " << k + 1 << " has no carriage return";
  return std::string(row.begin(), end == row.end() ? end : end + 1);
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

const char kNumberPrompt[] = "Enter the number of keys (1-15):";

TEST(KeyDialogue, AsksAgainForAnswersOutside1To15) {
  for (const char* answer : {"0", "16", "-1", "abc", "-32768"}) {
    Session session;
    session.keys.type(answer).type("\r").code(kCtrlD);
    engine::KeyTable table;
    EXPECT_FALSE(key_dialogue(session.console, table)) << answer;
    EXPECT_EQ(session.rows()[3], std::string(kNumberPrompt) + " " + answer) << answer;
    EXPECT_EQ(session.rows()[4], "") << answer;
    EXPECT_EQ(session.rows()[6], "") << answer;
    EXPECT_EQ(session.rows()[7], kNumberPrompt) << answer;
    EXPECT_EQ(count_of(session.text(), kNumberPrompt), 2u) << answer;
  }
}

TEST(KeyDialogue, TakesTheNumberAsAtoiDoes) {
  const struct {
    const char* answer;
    std::int16_t keys;
  } cases[] = {{"15", 15}, {"1", 1}, {"3x", 3}, {"+2", 2}, {"65537", 1}, {"007", 7}};
  for (const auto& c : cases) {
    Session session;
    session.keys.type(c.answer).type("\r");
    for (int k = 0; k < c.keys; ++k) session.keys.type("k\r");
    engine::KeyTable table;
    EXPECT_TRUE(key_dialogue(session.console, table)) << c.answer;
    EXPECT_EQ(table.keys, c.keys) << c.answer;
    EXPECT_EQ(session.keys.keys_left(), 0u) << c.answer;
  }
}

TEST(KeyDialogue, EnterAloneAtTheNumberPromptKeepsWaiting) {
  Session session;
  session.keys.type("\r\r\r2\rab\rc\r");
  engine::KeyTable table;
  ASSERT_TRUE(key_dialogue(session.console, table));
  EXPECT_EQ(table.keys, 2);
  EXPECT_EQ(count_of(session.text(), kNumberPrompt), 1u) << session.text();
}

TEST(KeyDialogue, EndOfInputEndsTheDialogueWithoutAskingAgain) {
  Session session;
  session.keys.code(kCtrlD);
  engine::KeyTable table;
  EXPECT_FALSE(key_dialogue(session.console, table));
  EXPECT_EQ(count_of(session.text(), kNumberPrompt), 1u);
  EXPECT_EQ(session.keys.keys_left(), 0u);
}

TEST(KeyDialogue, OneKeyHasAPromptWithoutNumber) {
  Session session;
  session.keys.type("1\rsecret\r");
  engine::KeyTable table;
  ASSERT_TRUE(key_dialogue(session.console, table));
  const std::vector<std::string> expected = {
      "", "", "", "Enter the number of keys (1-15): 1", "", "", "Enter code key : ******"};
  std::vector<std::string> rows = session.rows();
  rows.resize(expected.size());
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(row_as_typed(table, 0), "secret\r");
  // The carriage return took the cursor back, the closing line break down.
  EXPECT_EQ(session.console.screen().cursor_row(), 8);
  EXPECT_EQ(session.console.screen().cursor_column(), 1);
}

TEST(KeyDialogue, SeveralKeysArePromptedWithTheirNumbers) {
  Session session;
  session.keys.type("2\rab\rXYZ\r");
  engine::KeyTable table;
  ASSERT_TRUE(key_dialogue(session.console, table));
  std::vector<std::string> rows = session.rows();
  EXPECT_EQ(rows[6], "Enter code key 1: **");
  EXPECT_EQ(rows[9], "Enter code key 2: ***");
  EXPECT_EQ(row_as_typed(table, 0), "ab\r");
  EXPECT_EQ(row_as_typed(table, 1), "XYZ\r");
  EXPECT_EQ(engine::combined_key(table), 'a' ^ 'X');
}

TEST(KeyDialogue, KeysNeverReachTheScreen) {
  Session session;
  session.keys.type("1\rqwjvQWJV\r");
  engine::KeyTable table;
  ASSERT_TRUE(key_dialogue(session.console, table));
  for (char c : std::string("qwjvQWJV")) {
    EXPECT_EQ(session.text().find(c), std::string::npos) << c;
  }
}

// What one key becomes, typed as the only key of a dialogue.
struct KeyCase {
  const char* name;
  std::string typed;  // raw key codes, 0 before a second code
  std::string stored;
  std::string shown;  // behind "Enter code key : "
};

TEST(KeyDialogue, TakesPrintableCharactersAndSecondCodes) {
  const KeyCase cases[] = {
      {"Enter alone", "\r", "\r", ""},
      {"Backspace, Esc and Tab ignored", std::string("a\b\x1b\tb\r"), "ab\r", "**"},
      {"other control codes ignored", "\001\003\037c\r", "c\r", "*"},
      {"codes 128-255 ignored", "\200\351\377d\r", "d\r", "*"},
      {"code 127 taken", std::string("\x7f\r"), "\x7f\r", "*"},
      {"space taken", std::string(" \r"), " \r", "*"},
      {"Up adds H", std::string("a\0H\r", 4), "aH\r", "**"},
      {"F1 adds a semicolon", std::string("\0;\r", 3), ";\r", "*"},
      {"a second code below 32 is ignored", std::string("\0\034e\r", 4), "e\r", "*"},
  };
  for (const auto& c : cases) {
    Session session;
    session.keys.type("1\r").type(c.typed);
    engine::KeyTable table;
    ASSERT_TRUE(key_dialogue(session.console, table)) << c.name;
    EXPECT_EQ(row_as_typed(table, 0), c.stored) << c.name;
    EXPECT_EQ(session.rows()[6], trimmed("Enter code key : " + c.shown)) << c.name;
    EXPECT_EQ(session.keys.keys_left(), 0u) << c.name;
  }
}

TEST(KeyDialogue, TheKeyAfterThe79thCharacterEndsTheKey) {
  Session session;
  session.keys.type("2\r").type(std::string(79, 'x')).type("y").type("z\r");
  engine::KeyTable table;
  ASSERT_TRUE(key_dialogue(session.console, table));
  const auto& first = table.key[0];
  EXPECT_EQ(std::string(first.begin(), first.begin() + 79), std::string(79, 'x'));
  EXPECT_EQ(first[79], console::kEnter);
  // The y was swallowed by the full row: the second key is z alone.
  EXPECT_EQ(row_as_typed(table, 1), "z\r");
  EXPECT_EQ(count_of(session.text(), "*"), 80u);
}

// An extended key that ends a full key leaves its second code to the next
// read key, as everywhere: the next key's first character, but no
// character of a line typed after the dialogue.
TEST(KeyDialogue, AnExtendedKeyThatEndsAFullKeyLeavesItsSecondCodeToReadKey) {
  Session one;
  one.keys.type("1\r").type(std::string(79, 'x')).press(console::key::kUp).type("name\r");
  engine::KeyTable table;
  ASSERT_TRUE(key_dialogue(one.console, table));
  EXPECT_EQ(table.key[0][79], console::kEnter);
  EXPECT_EQ(one.console.read_word(), "name");
  EXPECT_EQ(one.keys.keys_left(), 0u);

  Session two;
  two.keys.type("2\r").type(std::string(79, 'x')).press(console::key::kUp).type("z\r");
  ASSERT_TRUE(key_dialogue(two.console, table));
  EXPECT_EQ(row_as_typed(table, 1), "Hz\r");
}

TEST(KeyDialogue, ACarriageReturnEndsOnlyItsOwnKey) {
  Session session;
  session.keys.type("3\r\r\rq\r");
  engine::KeyTable table;
  ASSERT_TRUE(key_dialogue(session.console, table));
  EXPECT_EQ(row_as_typed(table, 0), "\r");
  EXPECT_EQ(row_as_typed(table, 1), "\r");
  EXPECT_EQ(row_as_typed(table, 2), "q\r");
  EXPECT_EQ(engine::combined_key(table), 'q');
}

TEST(KeyDialogue, OverwritesRowsFromTheirStartAndKeepsTheRest) {
  Session session;
  session.keys.type("1\rlonger\r1\rab\r");
  engine::KeyTable table;
  ASSERT_TRUE(key_dialogue(session.console, table));
  ASSERT_TRUE(key_dialogue(session.console, table));
  EXPECT_EQ(row_as_typed(table, 0), "ab\r");
  EXPECT_EQ(table.key[0][3], 'g');
}

TEST(KeyDialogue, ASecondWordOnTheNumberLineStaysInTheInputStream) {
  Session session;
  session.keys.type("1 rest\rk\r");
  engine::KeyTable table;
  ASSERT_TRUE(key_dialogue(session.console, table));
  EXPECT_EQ(row_as_typed(table, 0), "k\r");
  EXPECT_EQ(session.console.read_word(), "rest");
}

TEST(CombinedKey, XorsTheFirstCharacterOfEachKeyInUse) {
  engine::KeyTable table;
  table.key[0][0] = 'A';
  table.key[0][1] = 'Z';  // later characters play no part
  table.key[1][0] = 'B';
  table.key[2][0] = '!';  // not in use
  table.keys = 2;
  EXPECT_EQ(engine::combined_key(table), 'A' ^ 'B');
  table.keys = 1;
  EXPECT_EQ(engine::combined_key(table), 'A');
}

TEST(ForgetKeys, WipesEveryRow) {
  Session session;
  session.keys.type("2\rsecret\rother\r");
  engine::KeyTable table;
  ASSERT_TRUE(key_dialogue(session.console, table));
  engine::forget_keys(table);
  EXPECT_EQ(table.keys, 0);
  for (const auto& row : table.key) {
    EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](unsigned char c) { return c == 0; }));
  }
}

}  // namespace
}  // namespace belz::cipher
