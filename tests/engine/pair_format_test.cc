// The pair format as every path of the program makes it: the one-character
// transform, the small-file pair buffer and each block loop this processor
// runs give the same pair for every character under every combined key.
#include "engine/pair_format.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/pair_buffer.h"
#include "engine/stream.h"

namespace belz::engine {
namespace {

// Character c stands at index c, so an index in a failure message is also the character's value.
std::string every_character() {
  std::string text;
  for (int c = 0; c < 256; ++c) text.push_back(static_cast<char>(c));
  return text;
}

// Two keys whose first characters combine to `key`, so that the buffer's
// per-key passes both count.
KeyTable two_keys_combining_to(unsigned char key) {
  // The two first characters XOR back to key: for 0x6b the second one is 0xa5 ^ 0x6b = 0xce. The
  // rest of each row can stay unset because just the first character of a key takes part.
  KeyTable table;
  table.keys = 2;
  table.key[0][0] = 0xa5;
  table.key[1][0] = static_cast<unsigned char>(0xa5 ^ key);
  return table;
}

std::string small_file_pairs(const std::string& text, unsigned char key) {
  auto buffer = std::make_unique<PairBuffer>();
  for (char c : text) take_in_text_char(*buffer, static_cast<unsigned char>(c));
  forward_transform(*buffer, two_keys_combining_to(key));
  return encrypted_bytes(*buffer);
}

std::string small_file_text(const std::string& pairs, unsigned char key) {
  auto buffer = std::make_unique<PairBuffer>();
  // The entries are filled in directly, without take_in_encrypted, so this covers the reverse
  // transform alone. The bound leaves out an odd last byte.
  for (std::size_t at = 0; at + 1 < pairs.size(); at += 2) {
    buffer->all_text[static_cast<std::size_t>(buffer->max_row++)] = {
        static_cast<unsigned char>(pairs[at]), static_cast<unsigned char>(pairs[at + 1])};
  }
  reverse_transform(*buffer, two_keys_combining_to(key));
  return characters(*buffer);
}

// This is the reference that the buffer and the block loops are compared with, one character at a
// time through encrypt_char.
std::string one_character_pairs(const std::string& text, unsigned char key) {
  std::string pairs;
  for (char c : text) {
    const Pair pair = encrypt_char(static_cast<unsigned char>(c), key);
    pairs.push_back(static_cast<char>(pair.character));
    pairs.push_back(static_cast<char>(pair.marker));
  }
  return pairs;
}

TEST(PairFormat, EveryPathGivesTheSamePairForEveryCharacterAndKey) {
  const std::string text = every_character();
  // Going through 256 keys with 256 characters each covers all 65536 combinations, so agreement
  // here is complete and not a sample.
  for (int k = 0; k < 256; ++k) {
    const auto key = static_cast<unsigned char>(k);
    const std::string pairs = one_character_pairs(text, key);
    ASSERT_EQ(small_file_pairs(text, key), pairs) << "key " << k;
    for (Simd simd : simd::simd_here()) {
      // encrypt_pairs writes through a bare pointer, so the block must already have its full size
      // of two bytes for each character.
      std::string block(2 * text.size(), '\0');
      encrypt_pairs(text, key, block.data(), simd);
      ASSERT_EQ(block, pairs) << simd::simd_name(simd) << ", key " << k;
    }
  }
}

TEST(PairFormat, EveryPathGivesEveryCharacterBackForEveryKey) {
  const std::string text = every_character();
  for (int k = 0; k < 256; ++k) {
    const auto key = static_cast<unsigned char>(k);
    const std::string pairs = one_character_pairs(text, key);
    for (std::size_t at = 0; at < text.size(); ++at) {
      const Pair pair = {static_cast<unsigned char>(pairs[2 * at]),
                         static_cast<unsigned char>(pairs[2 * at + 1])};
      ASSERT_EQ(decrypt_pair(pair, key), static_cast<unsigned char>(text[at]))
          << "character " << at << ", key " << k;
    }
    ASSERT_EQ(small_file_text(pairs, key), text) << "key " << k;
    for (Simd simd : simd::simd_here()) {
      std::string back(text.size(), '\0');
      // Decryption needs half the room, one byte for each pair. The result is asserted first,
      // because the contents of back mean nothing if the pairs were refused.
      ASSERT_TRUE(decrypt_pairs(pairs, key, back.data(), simd));
      ASSERT_EQ(back, text) << simd::simd_name(simd) << ", key " << k;
    }
  }
}

TEST(PairFormat, NoPairHoldsALineEndOrCtrlZ) {
  for (int c = 0; c < 256; ++c) {
    // mark() takes a character that already has the key applied, so these 256 values stand for
    // every text under every key. Carriage return, line feed and Ctrl-Z are 13, 10 and 26, all
    // below the 0x20 required here.
    const Pair pair = mark(static_cast<unsigned char>(c));
    EXPECT_GE(pair.character, 0x20) << "keyed character " << c;
    EXPECT_TRUE(is_marker(pair.marker)) << "keyed character " << c;
    EXPECT_EQ(unmark(pair), c);
  }
}

}  // namespace
}  // namespace belz::engine
