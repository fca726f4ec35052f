/*
 * Checks the small-file pair buffer entirely in memory, from taking characters in to the bytes of
 * the encrypted file and back. Text enters a character at a time, the forward transform turns each
 * entry into a character and a marker under all keys of the table, and the reverse transform
 * restores the characters. The later tests feed encrypted bytes through a reader and check which
 * pairs are formed, when the data is refused and when it counts as too long.
 */
#include "engine/pair_buffer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace belz::engine {
namespace {

// Each key is stored with Enter behind it, so an empty string gives a row that starts with Enter.
// That row then acts as a key of value 13.
KeyTable keys_of(std::initializer_list<std::string> typed) {
  KeyTable table;
  for (const std::string& key : typed) {
    auto& row = table.key[static_cast<std::size_t>(table.keys++)];
    std::size_t at = 0;
    for (char c : key) row[at++] = static_cast<unsigned char>(c);
    row[at] = console::kEnter;
  }
  return table;
}

// Characters beyond the 24000th are dropped without a sign, so a longer text would come back cut.
std::unique_ptr<PairBuffer> buffer_of(const std::string& text) {
  auto buffer = std::make_unique<PairBuffer>();
  for (char c : text) take_in_text_char(*buffer, static_cast<unsigned char>(c));
  return buffer;
}

std::string encrypt_text(const std::string& text, const KeyTable& table) {
  auto buffer = buffer_of(text);
  forward_transform(*buffer, table);
  return encrypted_bytes(*buffer);
}

std::string all_byte_values() {
  std::string text;
  for (int c = 0; c < 256; ++c) text.push_back(static_cast<char>(c));
  return text;
}

// Every pair of an encrypted text keeps out of the control range.
void expect_pairs_in_range(const PairBuffer& buffer, const char* what) {
  // The lowest flipped character is 0x60, from the keyed value 0x04 (0x04 ^ 0x64). Carriage
  // return, line feed and Ctrl-Z thus cannot occur in a pair, and reading the file as text loses
  // nothing.
  for (int row = 0; row < buffer.max_row; ++row) {
    const Entry& entry = buffer.all_text[static_cast<std::size_t>(row)];
    if (entry.marker == kMarkerPlain) {
      EXPECT_TRUE(entry.character >= 0x20 && entry.character <= 0x7f) << what << " row " << row;
    } else {
      EXPECT_EQ(entry.marker, kMarkerFlipped) << what << " row " << row;
      EXPECT_GE(entry.character, 0x60) << what << " row " << row;
    }
  }
}

TEST(Transform, RoundTripsEveryByteValueInAnyKeyOrder) {
  // The keys combine by XOR, which does not depend on order, so the decryption keys may be
  // shuffled. The last case also shortens them to their first characters.
  const struct {
    const char* name;
    KeyTable encrypt_keys;
    KeyTable decrypt_keys;
  } cases[] = {
      {"one key", keys_of({"A"}), keys_of({"A"})},
      {"Enter alone", keys_of({""}), keys_of({""})},
      {"several keys, reversed", keys_of({"k", "~", " ", "\x7f"}),
       keys_of({"\x7f", " ", "~", "k"})},
      {"several keys, shuffled", keys_of({"Zebra", "quux", "7", "", "#"}),
       keys_of({"7", "#", "Zebra", "", "quux"})},
      {"fifteen keys",
       keys_of({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o"}),
       keys_of({"o", "n", "m", "l", "k", "j", "i", "h", "g", "f", "e", "d", "c", "b", "a"})},
      {"same first characters, other rest", keys_of({"Apple", "Bee"}), keys_of({"B", "A"})},
  };
  for (const auto& c : cases) {
    auto buffer = buffer_of(all_byte_values());
    forward_transform(*buffer, c.encrypt_keys);
    expect_pairs_in_range(*buffer, c.name);
    reverse_transform(*buffer, c.decrypt_keys);
    EXPECT_EQ(characters(*buffer), all_byte_values()) << c.name;
  }
}

TEST(Transform, TheXorOfTheKeysBecomesThePair6464) {
  // A character equal to the combined key becomes 0, which is marked as 0x64 with marker 'd'. In
  // the next case 'K' ^ 'e' is 0x4b ^ 0x65 = 0x2e, the full stop.
  EXPECT_EQ(encrypt_text("A", keys_of({"A"})), "dd");
  EXPECT_EQ(encrypt_text(".", keys_of({"K", "e"})), "dd");
  EXPECT_EQ(encrypt_text("\r", keys_of({""})), "dd");
}

TEST(Transform, ASecondKeyEqualToTheFirstLeavesOnlyTheMarkerStep) {
  // Both keys start with 'A' and cancel out, so the text reaches the marker step unchanged. Values
  // 0x20 to 0x7f stay as they are with '0'; the others are XORed with 0x64 and get 'd', as in 0xe9
  // ^ 0x64 = 0x8d.
  const struct {
    unsigned char text;
    unsigned char character;
    char marker;
  } cases[] = {
      {'A', 'A', '0'},   {' ', ' ', '0'},   {0x7f, 0x7f, '0'}, {0x00, 0x64, 'd'}, {'\n', 0x6e, 'd'},
      {0x1f, 0x7b, 'd'}, {0x80, 0xe4, 'd'}, {0xe9, 0x8d, 'd'}, {0xff, 0x9b, 'd'},
  };
  for (const auto& c : cases) {
    std::string pair = {static_cast<char>(c.character), c.marker};
    std::string text(1, static_cast<char>(c.text));
    EXPECT_EQ(encrypt_text(text, keys_of({"Ab", "Ax"})), pair) << int{c.text};
  }
}

TEST(Transform, EnterAloneAsAKeyActsAs13) {
  // 'A' ^ 13 is 0x41 ^ 0x0d = 0x4c, which is 'L', and 'a' gives 'l' in the same way. Both are
  // printable, so the marker is '0'.
  EXPECT_EQ(encrypt_text("Aa", keys_of({""})), "L0l0");
  EXPECT_EQ(encrypt_text("Aa", keys_of({""})), encrypt_text("Aa", keys_of({"\r"})));
}

TEST(Transform, OnlyTheFirstCharacterOfEachKeyTakesPart) {
  std::string text = all_byte_values();
  EXPECT_EQ(encrypt_text(text, keys_of({"Secret", "words"})),
            encrypt_text(text, keys_of({"S", "w"})));
  // One key holding 'S' ^ 'w', which is 0x24 or '$', does the work of both.
  EXPECT_EQ(encrypt_text(text, keys_of({"Secret", "words"})),
            encrypt_text(text, keys_of({std::string(1, 'S' ^ 'w')})));
}

TEST(Transform, ReverseLeavesTheMarkers) {
  auto buffer = buffer_of("\x01x");
  forward_transform(*buffer, keys_of({"x"}));
  reverse_transform(*buffer, keys_of({"x"}));
  // The expected text is 0x01, '0', 'x', 'd', since an octal escape ends after three digits.
  // Encryption made 0x79 with '0' and 0x64 with 'd'; the reverse step restores the characters and
  // keeps those markers.
  EXPECT_EQ(encrypted_bytes(*buffer), "\0010xd");
}

TEST(PairBuffer, HoldsAtMost24000Entries) {
  auto buffer = buffer_of(std::string(24000, 'a'));
  EXPECT_TRUE(buffer->full());
  take_in_text_char(*buffer, 'b');
  EXPECT_EQ(buffer->max_row, 24000);
  EXPECT_EQ(characters(*buffer), std::string(24000, 'a'));
}

TEST(PairBuffer, AnEmptyTextGivesNoBytes) { EXPECT_EQ(encrypt_text("", keys_of({"A"})), ""); }

struct TakeInCase {
  const char* name;
  std::string bytes;
  std::string characters;  // of the complete pairs
  // False when a marker slot among the entries holds something other than a marker. The characters
  // are collected all the same.
  bool real_file;
  // Line feeds after the 24000th entry do not set this, even with one other byte among them, but a
  // line end followed by "B0" does.
  bool too_long = false;
};

std::string pairs_of(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += "A0";
  return bytes;
}

TEST(TakeInEncrypted, FormsPairsFromTheTextOfTheFile) {
  // The characters are expected as stored, since no key is applied here. In "AdBd\r\n\r\n" the two
  // line feeds left form a third pair whose marker is bad, giving "AB\n"; with a single line end
  // the line feed has no partner and is ignored.
  const TakeInCase cases[] = {
      {"empty file", "", "", true},
      {"pairs", "AdB0", "AB", true},
      {"three bytes give one entry", "A0\x01", "A", true},
      {"odd number of bytes", "A0B0C", "AB", true},
      {"one character after text reading", "\r\n", "", true},
      {"carriage returns dropped", "\rA\r0\r", "A", true},
      {"Ctrl-Z ends the data", "A0\032B0", "A", true},
      {"one added line end is the odd byte", "AdBd\r\n", "AB", true},
      {"two added line ends make a bad marker", "AdBd\r\n\r\n", "AB\n", false},
      {"Hello is no encrypted file", "Hello", "Hl", false},
      {"a line feed in a marker slot", "x0y\r\n", "xy", false},
      {"reading goes on after a bad marker", "AxB0C0", "ABC", false},
      {"only marker slots are examined", "\0010\012d", "\001\012", true},
      {"24000 entries", pairs_of(24000), std::string(24000, 'A'), true},
      {"24000 entries and an odd byte", pairs_of(24000) + "B", std::string(24000, 'A'), true},
      {"24001 entries", pairs_of(24001), std::string(24000, 'A'), true, true},
      {"24000 entries and two added line ends", pairs_of(24000) + "\r\n\r\n",
       std::string(24000, 'A'), true},
      {"24000 entries and line feeds alone", pairs_of(24000) + "\n\n\n\n\n",
       std::string(24000, 'A'), true},
      {"24000 entries, a line end and an odd byte", pairs_of(24000) + "\r\nB\r\n",
       std::string(24000, 'A'), true},
      {"24000 entries, a line end and a pair", pairs_of(24000) + "\r\nB0", std::string(24000, 'A'),
       true, true},
  };
  for (const auto& c : cases) {
    auto fin = files::TextReader::over_bytes(c.bytes);
    auto buffer = std::make_unique<PairBuffer>();
    EncryptedTakeIn outcome = take_in_encrypted(*buffer, fin);
    EXPECT_EQ(characters(*buffer), c.characters) << c.name;
    EXPECT_EQ(outcome.real_file, c.real_file) << c.name;
    EXPECT_EQ(outcome.too_long, c.too_long) << c.name;
    EXPECT_FALSE(outcome.read_error) << c.name;
  }
}

}  // namespace
}  // namespace belz::engine
