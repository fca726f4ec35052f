/*
 * Checks the pair cipher and the line-end expansion, first against tables of written-out results,
 * then against plain byte-at-a-time models over many lengths and positions. A byte is XORed with
 * the key and written as two bytes, a character and then a marker, '0' or 'd', that tells
 * decryption whether to undo a change to the character. The functions under test write through a
 * bare pointer, so the helpers size the buffer before each call: twice the input for encryption
 * and line ends, half for decryption.
 */
#include "cipher/stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace belz::cipher {
namespace {

std::string encrypted(std::string_view text, unsigned char key) {
  std::string pairs(2 * text.size(), '\0');
  encrypt_pairs(text, key, pairs.data());
  return pairs;
}

// The verdict of decrypt_pairs is dropped here; tests that need it call that function directly.
std::string decrypted(std::string_view pairs, unsigned char key) {
  std::string text(pairs.size() / 2, '\0');
  decrypt_pairs(pairs, key, text.data());
  return text;
}

std::string every_byte_value() {
  std::string text;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int c = 0; c < 256; ++c) text.push_back(static_cast<char>(c));
  return text;
}

struct PairCase {
  std::string text;
  unsigned char key;
  std::string pairs;
};

TEST(EncryptPairs, GivesThePairOfEachCharacter) {
  // Some literals are split because a hex escape takes in every hex digit after it: "\x7f0" would
  // be read as one escape, not as 7f and then '0'.
  const std::vector<PairCase> cases = {
      {"A", 0, "A0"},
      {" ", 0, " 0"},
      {"\x7f", 0,
       "\x7f"
       "0"},
      {"\n", 0,
       "\x6e"
       "d"},
      {"\x1f", 0,
       "\x7b"
       "d"},
      {"\x80", 0,
       "\xe4"
       "d"},
      {"\xff", 0,
       "\x9b"
       "d"},
      {"A", 'A',
       "\x64"
       "d"},  // a character equal to the key becomes 64 64
      {"Hi", 13, "E0d0"},
      {"", 'x', ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encrypted(c.text, c.key), c.pairs)
        << "text " << ::testing::PrintToString(c.text) << " key " << int{c.key};
  }
}

TEST(EncryptPairs, NoByteOfTheOutputIsAControlCharacter) {
  const std::string pairs = encrypted(every_byte_value(), 0x5a);
  // Where char is signed, bytes from 0x80 up would compare as negative without the cast.
  for (char byte : pairs) EXPECT_GE(static_cast<unsigned char>(byte), 0x20);
  EXPECT_TRUE(markers_valid(pairs));
}

// Lengths around every vector width, so that the tails of the loops count.
TEST(DecryptPairs, RestoresEveryByteValueForEveryKeyAndLength) {
  const std::string all = every_byte_value();
  for (int key = 0; key < 256; ++key) {
    const auto k = static_cast<unsigned char>(key);
    ASSERT_EQ(decrypted(encrypted(all, k), k), all) << "key " << key;
  }
  for (std::size_t length = 0; length <= 130; ++length) {
    // Starting at 200 puts values 200 to 255 first and then wraps to 0, so lengths over 56 also
    // hold control characters.
    const std::string text = (all + all).substr(200, length);
    ASSERT_EQ(decrypted(encrypted(text, 'q'), 'q'), text) << "length " << length;
  }
}

TEST(DecryptPairs, WrongKeyGivesOtherTextWithoutComplaint) {
  std::string text(3, '\0');
  // Keys 'k' and 'j' differ only in the lowest bit, so each character comes back with that bit
  // flipped: 'a' 0x61 becomes '`' 0x60. The markers don't depend on the key used to decrypt, hence
  // the true result.
  EXPECT_TRUE(decrypt_pairs(encrypted("abc", 'k'), 'j', text.data()));
  EXPECT_EQ(text, "`cb");
}

struct MarkerCase {
  std::string pairs;
  bool valid;
};

TEST(MarkersValid, AcceptsOnlyZeroAndDInEveryMarkerSlot) {
  const std::string long_pairs = encrypted(std::string(1000, 'x'), 0);
  const std::vector<MarkerCase> cases = {
      {"", true},
      {"A0", true},
      {"Ad", true},
      {"A0x", true},  // an odd last byte is no pair
      {"0d", true},   // character slots are not looked at
      {"\n0", true},
      {"AD", false},
      {"A1", false},
      {"Hello", false},
      {"A0B0C\n", false},
      {"x", true},
      {long_pairs, true},
      {long_pairs + "A!", false},  // the last marker bad
      {"A!" + long_pairs, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(markers_valid(c.pairs), c.valid) << ::testing::PrintToString(c.pairs);
    // Halving rounds down, so an odd last byte gets no place in the text.
    std::string text(c.pairs.size() / 2, '\0');
    EXPECT_EQ(decrypt_pairs(c.pairs, 0, text.data()), c.valid) << ::testing::PrintToString(c.pairs);
  }
}

// The pair of one character, byte by byte, as the format defines it.
std::string pair_of(char character, unsigned char key) {
  const auto c = static_cast<unsigned char>(static_cast<unsigned char>(character) ^ key);
  // The signed comparison sends 0x80 to 0xff, negative here, down the 'd' branch along with 0 to
  // 31: 0x80 gives e4 'd', while 0x7f stays as it is with '0'.
  if (static_cast<signed char>(c) < 32) return {static_cast<char>(c ^ 0x64), 'd'};
  return {static_cast<char>(c), '0'};
}

// Every byte value at every place of a lane and of the loops' tails.
TEST(EncryptPairs, EachPlaceOfABlockGivesThePairOfItsCharacter) {
  std::string text;
  for (int round = 0; round < 3; ++round) text += every_byte_value();
  for (std::size_t length : {std::size_t{767}, std::size_t{768}, std::size_t{17}}) {
    // Cutting from the end makes 767 start at value 1, which moves each value one place against
    // the 768 run.
    const std::string part = text.substr(text.size() - length);
    std::string pairs;
    for (char c : part) pairs += pair_of(c, 0xa5);
    ASSERT_EQ(encrypted(part, 0xa5), pairs) << "length " << length;
  }
}

TEST(MarkersValid, ABadMarkerAtAnyPairOfALaneOrATailIsFound) {
  for (std::size_t count : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 50u}) {
    // 'x' ^ 'k' is 0x13, below 32, so each good pair is "wd" and its marker 'd'.
    const std::string good = encrypted(std::string(count, 'x'), 'k');
    for (std::size_t pair = 0; pair < count; ++pair) {
      for (char bad : {'1', 'D', '\0', '\x80'}) {
        std::string pairs = good;
        // Markers sit at the odd offsets.
        pairs[2 * pair + 1] = bad;
        std::string text(count, '\0');
        EXPECT_FALSE(markers_valid(pairs)) << count << " pairs, bad at " << pair;
        EXPECT_FALSE(decrypt_pairs(pairs, 'k', text.data())) << count << " pairs, bad at " << pair;
      }
    }
  }
}

struct LineCase {
  std::string text;
  std::string written;
};

TEST(ExpandLineEnds, WritesEachLineFeedAsCarriageReturnAndLineFeed) {
  const std::vector<LineCase> cases = {
      {"", ""},
      {"abc", "abc"},
      {"\n", "\r\n"},
      {"a\nb", "a\r\nb"},
      {"\n\n", "\r\n\r\n"},
      {"one\ntwo\n", "one\r\ntwo\r\n"},
      {"a\r\n", "a\r\r\n"},  // a carriage return of the text stays
      {std::string(70000, '\n'),
       [] {
         std::string s;
         for (int i = 0; i < 70000; ++i) s += "\r\n";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    std::string out(2 * c.text.size(), '\0');
    // The returned length trims the buffer, which is sized for the worst case of nothing but line
    // feeds.
    out.resize(expand_line_ends(c.text, out.data()));
    EXPECT_EQ(out, c.written) << ::testing::PrintToString(c.text.substr(0, 20));
  }
}

// Text written a byte at a time: the line ends as they go to disk.
std::string with_crlf(const std::string& text) {
  std::string written;
  for (char c : text) written += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return written;
}

std::string expanded(const std::string& text) {
  std::string out(2 * text.size(), '\0');
  out.resize(expand_line_ends(text, out.data()));
  return out;
}

// Lengths around the 16-byte lanes and the 48 bytes before a lane is taken
// whole; line feeds alone, in pairs and in runs at every place.
TEST(ExpandLineEnds, ALineFeedAtEveryPlaceOfALane) {
  for (std::size_t length : {1u, 15u, 16u, 17u, 47u, 48u, 49u, 64u, 65u, 80u}) {
    std::string letters(length, 'x');
    // Varying letters make a shifted or repeated byte show up in the comparison.
    for (std::size_t i = 0; i < length; ++i) letters[i] = static_cast<char>('a' + i % 26);
    for (std::size_t at = 0; at < length; ++at) {
      for (std::size_t run : {1u, 2u, 3u, 17u}) {
        std::string text = letters;
        // Both counts are capped alike, so the text keeps its length: with 17 bytes, a run of 17
        // at 15 writes two.
        text.replace(at, std::min(run, length - at), std::min(run, length - at), '\n');
        ASSERT_EQ(expanded(text), with_crlf(text)) << length << " bytes, " << run << " at " << at;
      }
      std::string two = letters;
      two[at] = '\n';
      // The second place wraps round: with 15 bytes, 12 pairs with 2. With one byte both are the
      // same place.
      two[(at + 5) % length] = '\n';
      ASSERT_EQ(expanded(two), with_crlf(two)) << length << " bytes, two from " << at;
    }
  }
}

}  // namespace
}  // namespace belz::cipher
