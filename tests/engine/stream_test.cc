#include "engine/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/text_scan.h"
#include "support/simd_paths.h"

namespace belz::engine {
namespace {

using belz::testing::path_name;

// Every block loop runs on each instruction set this processor has.
class OnEachPath : public ::testing::TestWithParam<Simd> {};

class EncryptPairs : public OnEachPath {};
class EncryptText : public OnEachPath {};
class DecryptPairs : public OnEachPath {};
class MarkersValid : public OnEachPath {};
class CheckPairs : public OnEachPath {};
class ExpandLineEnds : public OnEachPath {};
class DecryptLines : public OnEachPath {};

std::string encrypted(std::string_view text, unsigned char key, Simd simd) {
  std::string pairs(2 * text.size(), '\0');
  encrypt_pairs(text, key, pairs.data(), simd);
  return pairs;
}

std::string decrypted(std::string_view pairs, unsigned char key, Simd simd) {
  std::string text(pairs.size() / 2, '\0');
  decrypt_pairs(pairs, key, text.data(), simd);
  return text;
}

std::string every_byte_value() {
  std::string text;
  for (int c = 0; c < 256; ++c) text.push_back(static_cast<char>(c));
  return text;
}

struct PairCase {
  std::string text;
  unsigned char key;
  std::string pairs;
};

TEST_P(EncryptPairs, GivesThePairOfEachCharacter) {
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
    EXPECT_EQ(encrypted(c.text, c.key, GetParam()), c.pairs)
        << "text " << ::testing::PrintToString(c.text) << " key " << int{c.key};
  }
}

TEST_P(EncryptPairs, NoByteOfTheOutputIsAControlCharacter) {
  const std::string pairs = encrypted(every_byte_value(), 0x5a, GetParam());
  for (char byte : pairs) EXPECT_GE(static_cast<unsigned char>(byte), 0x20);
  EXPECT_TRUE(markers_valid(pairs, GetParam()));
}

// Lengths around every vector width, so that the tails of the loops count.
TEST_P(DecryptPairs, RestoresEveryByteValueForEveryKeyAndLength) {
  const std::string all = every_byte_value();
  for (int key = 0; key < 256; ++key) {
    const auto k = static_cast<unsigned char>(key);
    ASSERT_EQ(decrypted(encrypted(all, k, GetParam()), k, GetParam()), all) << "key " << key;
  }
  for (std::size_t length = 0; length <= 130; ++length) {
    const std::string text = (all + all).substr(200, length);
    ASSERT_EQ(decrypted(encrypted(text, 'q', GetParam()), 'q', GetParam()), text)
        << "length " << length;
  }
}

TEST_P(DecryptPairs, WrongKeyGivesOtherTextWithoutComplaint) {
  std::string text(3, '\0');
  EXPECT_TRUE(decrypt_pairs(encrypted("abc", 'k', GetParam()), 'j', text.data(), GetParam()));
  EXPECT_EQ(text, "`cb");
}

struct MarkerCase {
  std::string pairs;
  bool valid;
};

TEST_P(MarkersValid, AcceptsOnlyZeroAndDInEveryMarkerSlot) {
  const std::string long_pairs = encrypted(std::string(1000, 'x'), 0, GetParam());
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
    EXPECT_EQ(markers_valid(c.pairs, GetParam()), c.valid) << ::testing::PrintToString(c.pairs);
    std::string text(c.pairs.size() / 2, '\0');
    EXPECT_EQ(decrypt_pairs(c.pairs, 0, text.data(), GetParam()), c.valid)
        << ::testing::PrintToString(c.pairs);
  }
}

// The pair of one character, byte by byte, as the format defines it.
std::string pair_of(char character, unsigned char key) {
  const auto c = static_cast<unsigned char>(static_cast<unsigned char>(character) ^ key);
  if (static_cast<signed char>(c) < 32) return {static_cast<char>(c ^ 0x64), 'd'};
  return {static_cast<char>(c), '0'};
}

// Every byte value at every place of a lane and of the loops' tails.
TEST_P(EncryptPairs, EachPlaceOfABlockGivesThePairOfItsCharacter) {
  std::string text;
  for (int round = 0; round < 3; ++round) text += every_byte_value();
  for (std::size_t length : {std::size_t{767}, std::size_t{768}, std::size_t{17}}) {
    const std::string part = text.substr(text.size() - length);
    std::string pairs;
    for (char c : part) pairs += pair_of(c, 0xa5);
    ASSERT_EQ(encrypted(part, 0xa5, GetParam()), pairs) << "length " << length;
  }
}

TEST_P(MarkersValid, ABadMarkerAtAnyPairOfALaneOrATailIsFound) {
  for (std::size_t count : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 50u}) {
    const std::string good = encrypted(std::string(count, 'x'), 'k', GetParam());
    for (std::size_t pair = 0; pair < count; ++pair) {
      for (char bad : {'1', 'D', '\0', '\x80'}) {
        std::string pairs = good;
        pairs[2 * pair + 1] = bad;
        std::string text(count, '\0');
        EXPECT_FALSE(markers_valid(pairs, GetParam())) << count << " pairs, bad at " << pair;
        EXPECT_FALSE(decrypt_pairs(pairs, 'k', text.data(), GetParam()))
            << count << " pairs, bad at " << pair;
      }
    }
  }
}

struct LineCase {
  std::string text;
  std::string written;
};

TEST_P(ExpandLineEnds, WritesEachLineFeedAsCarriageReturnAndLineFeed) {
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
    out.resize(expand_line_ends(c.text, out.data(), GetParam()));
    EXPECT_EQ(out, c.written) << ::testing::PrintToString(c.text.substr(0, 20));
  }
}

// Text written a byte at a time: the line ends as they go to disk.
std::string with_crlf(const std::string& text) {
  std::string written;
  for (char c : text) written += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return written;
}

std::string expanded(const std::string& text, Simd simd) {
  std::string out(2 * text.size(), '\0');
  out.resize(expand_line_ends(text, out.data(), simd));
  return out;
}

// Lengths around the 16-byte lanes and the 48 bytes before a lane is taken
// whole; line feeds alone, in pairs and in runs at every place.
TEST_P(ExpandLineEnds, ALineFeedAtEveryPlaceOfALane) {
  for (std::size_t length : {1u, 15u, 16u, 17u, 47u, 48u, 49u, 64u, 65u, 80u}) {
    std::string letters(length, 'x');
    for (std::size_t i = 0; i < length; ++i) letters[i] = static_cast<char>('a' + i % 26);
    for (std::size_t at = 0; at < length; ++at) {
      for (std::size_t run : {1u, 2u, 3u, 17u}) {
        std::string text = letters;
        text.replace(at, std::min(run, length - at), std::min(run, length - at), '\n');
        ASSERT_EQ(expanded(text, GetParam()), with_crlf(text))
            << length << " bytes, " << run << " at " << at;
      }
      std::string two = letters;
      two[at] = '\n';
      two[(at + 5) % length] = '\n';
      ASSERT_EQ(expanded(two, GetParam()), with_crlf(two)) << length << " bytes, two from " << at;
    }
  }
}

// The text of raw file bytes, a byte at a time, and its pairs.
std::string pairs_of_text(const std::string& raw, unsigned char key, bool* ctrl_z) {
  std::string pairs;
  *ctrl_z = false;
  for (char c : raw) {
    if (c == '\x1a') {
      *ctrl_z = true;
      break;
    }
    if (c != '\r') pairs += pair_of(c, key);
  }
  return pairs;
}

void expect_text_pairs(const std::string& raw, Simd simd, const std::string& what) {
  bool ctrl_z = false;
  const std::string expected = pairs_of_text(raw, 'k', &ctrl_z);
  std::string pairs(2 * raw.size(), '\0');
  const TextPairs made = encrypt_text(raw, 'k', pairs.data(), simd);
  pairs.resize(2 * made.characters);
  ASSERT_EQ(pairs, expected) << what << " in " << raw.size() << " bytes";
  ASSERT_EQ(made.ctrl_z, ctrl_z) << what << " in " << raw.size() << " bytes";
}

std::string letters(std::size_t length) {
  std::string text(length, 'x');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// Lengths around the 16- and 32-byte lanes and the three lanes the vector
// loops need before they take one whole; carriage returns alone, in pairs,
// in runs and a Ctrl-Z, at every place.
TEST_P(EncryptText, DropsCarriageReturnsAndEndsAtCtrlZAtEveryPlace) {
  for (std::size_t length :
       {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 48u, 49u, 95u, 96u, 97u, 130u}) {
    const std::string plain = letters(length);
    expect_text_pairs(plain, GetParam(), "letters only");
    for (std::size_t at = 0; at < length; ++at) {
      for (std::size_t run : {1u, 2u, 3u, 17u, 40u}) {
        std::string raw = plain;
        raw.replace(at, std::min(run, length - at), std::min(run, length - at), '\r');
        expect_text_pairs(raw, GetParam(), std::to_string(run) + " CR at " + std::to_string(at));
      }
      for (std::size_t other = 0; other < length; other += 3) {
        std::string raw = plain;
        raw[at] = '\r';
        raw[other] = '\r';
        expect_text_pairs(raw, GetParam(),
                          "CRs at " + std::to_string(at) + " and " + std::to_string(other));
        raw[other] = '\x1a';
        expect_text_pairs(raw, GetParam(),
                          "CR at " + std::to_string(at) + ", Ctrl-Z at " + std::to_string(other));
      }
    }
  }
}

// Raw texts of every length to 200 and around the groups of eight 32-byte
// lanes: every byte value, carriage returns at lane edges, alone, two at
// many distances, in runs and everywhere, and a Ctrl-Z at many places.
std::vector<std::string> raw_texts() {
  std::vector<std::string> texts;
  std::string values;
  for (int round = 0; round < 4; ++round) values += every_byte_value();
  std::replace(values.begin(), values.end(), '\x1a', 'z');
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 200; ++length) lengths.push_back(length);
  for (std::size_t length : {255u, 256u, 257u, 287u, 288u, 289u, 511u, 512u, 513u, 800u}) {
    lengths.push_back(length);
  }
  for (std::size_t length : lengths) {
    const std::string plain = values.substr(3, length);
    std::string no_cr = plain;
    std::replace(no_cr.begin(), no_cr.end(), '\r', 'r');
    texts.push_back(plain);
    texts.push_back(no_cr);
    texts.push_back(std::string(length, '\r'));
    for (std::size_t every : {8u, 31u, 32u, 33u, 40u}) {
      std::string edges = no_cr;
      for (std::size_t at = every - 1; at < length; at += every) edges[at] = '\r';
      texts.push_back(edges);
      for (std::size_t at = 0; at + 3 < length; at += every) edges.replace(at, 3, "\r\r\r");
      texts.push_back(edges);
    }
    const std::size_t step = length > 200 ? 29 : 5;
    for (std::size_t at = 0; at < length; at += step) {
      for (std::size_t apart : {1u, 2u, 9u, 30u}) {
        std::string two = no_cr;
        two[at] = '\r';
        two[(at + apart) % length] = '\r';
        texts.push_back(two);
      }
    }
    for (std::size_t at = 0; at < length; at += 2 * step + 3) {
      std::string ended = no_cr;
      ended[at] = '\x1a';
      texts.push_back(ended);
      if (at + 1 < length) ended[at + 1] = '\r';
      if (at > 0) ended[at - 1] = '\r';
      texts.push_back(ended);
    }
  }
  return texts;
}

TEST_P(EncryptText, EveryLengthAndAlignmentGivesTheByteLoopsPairs) {
  std::vector<char> buffer(800 + 64);
  for (const std::string& raw : raw_texts()) {
    for (std::size_t align : {0u, 1u, 7u, 31u}) {
      char* at = buffer.data() + align;
      std::copy(raw.begin(), raw.end(), at);
      bool ctrl_z = false;
      const std::string expected = pairs_of_text(raw, 'k', &ctrl_z);
      std::string pairs(2 * raw.size(), '\0');
      const TextPairs made =
          encrypt_text(std::span<const char>(at, raw.size()), 'k', pairs.data(), GetParam());
      pairs.resize(2 * made.characters);
      ASSERT_EQ(pairs, expected) << ::testing::PrintToString(raw) << " at alignment " << align;
      ASSERT_EQ(made.ctrl_z, ctrl_z) << ::testing::PrintToString(raw);
    }
  }
}

TEST_P(EncryptText, GivesTheSamePairsAsEncryptPairsOnEveryByteButTheTwo) {
  std::string text;
  for (int round = 0; round < 3; ++round) {
    for (int c = 0; c < 256; ++c) {
      if (c != '\r' && c != '\x1a') text.push_back(static_cast<char>(c));
    }
  }
  std::string pairs(2 * text.size(), '\0');
  const TextPairs made = encrypt_text(text, 0x3c, pairs.data(), GetParam());
  EXPECT_EQ(made.characters, text.size());
  EXPECT_FALSE(made.ctrl_z);
  EXPECT_EQ(pairs, encrypted(text, 0x3c, Simd::plain));
}

// Texts of every length to 200 at every alignment of the buffer: letters,
// line feeds at every place of 8- and 32-byte groups and at their edges,
// runs of line feeds, every byte value, all line feeds and none.
std::vector<std::string> line_texts() {
  std::vector<std::string> texts;
  std::string all_values;
  for (int round = 0; round < 2; ++round) all_values += every_byte_value();
  for (std::size_t length = 0; length <= 200; ++length) {
    const std::string plain = all_values.substr(11, length);
    std::string no_feeds = plain;
    std::replace(no_feeds.begin(), no_feeds.end(), '\n', 'n');
    texts.push_back(plain);
    texts.push_back(no_feeds);
    texts.push_back(std::string(length, '\n'));
    for (std::size_t every : {7u, 8u, 16u, 31u, 32u, 40u}) {
      std::string edges = no_feeds;
      for (std::size_t at = every - 1; at < length; at += every) edges[at] = '\n';
      texts.push_back(edges);
      for (std::size_t at = 0; at < length; at += every) edges[at] = '\n';
      texts.push_back(edges);
    }
  }
  return texts;
}

TEST_P(ExpandLineEnds, EveryLengthAndAlignmentGivesTheByteLoopsLines) {
  std::vector<char> buffer(2 * 256 + 64);
  for (const std::string& text : line_texts()) {
    for (std::size_t align = 0; align < 32; ++align) {
      char* at = buffer.data() + align;
      std::copy(text.begin(), text.end(), at);
      std::string out(2 * text.size(), '\0');
      out.resize(expand_line_ends(std::span<const char>(at, text.size()), out.data(), GetParam()));
      ASSERT_EQ(out, with_crlf(text))
          << ::testing::PrintToString(text) << " at alignment " << align;
    }
  }
}

// What decrypt_lines should give: the characters of the pairs with their
// line ends, and whether every marker was good.
LinesMade lines_of(const std::string& pairs, unsigned char key, std::string* lines) {
  std::string text(pairs.size() / 2, '\0');
  const bool valid = decrypt_pairs(pairs, key, text.data(), Simd::plain);
  *lines = with_crlf(text);
  return {lines->size(), valid};
}

void expect_lines(const std::string& pairs, unsigned char key, Simd simd, const std::string& what) {
  std::string expected;
  const LinesMade want = lines_of(pairs, key, &expected);
  std::string out(pairs.size(), '\0');
  const LinesMade made = decrypt_lines(pairs, key, out.data(), simd);
  ASSERT_EQ(made.markers_valid, want.markers_valid) << what;
  if (!made.markers_valid) return;
  ASSERT_EQ(made.length, want.length) << what;
  out.resize(made.length);
  ASSERT_EQ(out, expected) << what;
}

TEST_P(DecryptLines, GivesTheLinesOfTheDecryptedPairsForEveryTextAndKey) {
  for (const std::string& text : line_texts()) {
    for (int key : {0, int{'k'}, 0x0a, 0xff}) {
      const auto k = static_cast<unsigned char>(key);
      const std::string pairs = encrypted(text, k, Simd::plain);
      expect_lines(pairs, k, GetParam(), ::testing::PrintToString(text));
      expect_lines(pairs + "x", k, GetParam(), "with an odd byte");
    }
  }
}

TEST_P(DecryptLines, ABadMarkerAtAnyPairIsFound) {
  for (std::size_t count : {1u, 31u, 32u, 33u, 64u, 100u, 5000u}) {
    const std::string good = encrypted(letters(count) + "\n", 'k', Simd::plain);
    for (std::size_t pair = 0; pair <= count; pair += count > 200 ? 97 : 1) {
      std::string pairs = good;
      pairs[2 * pair + 1] = '1';
      expect_lines(pairs, 'k', GetParam(),
                   std::to_string(count) + " pairs, bad at " + std::to_string(pair));
    }
  }
}

TEST_P(DecryptLines, ABlockOfManyChunksOfLineFeedsOnly) {
  const std::string pairs = encrypted(std::string(70000, '\n'), 'k', Simd::plain);
  expect_lines(pairs, 'k', GetParam(), "70000 line feeds");
}

// The clean bytes and their markers, a byte at a time.
PairCheck expected_check(const std::string& raw) {
  PairCheck check;
  check.clean = std::min(raw.find_first_of("\r\x1a"), raw.size());
  for (std::size_t at = 1; at < check.clean; at += 2) {
    if (raw[at] != '0' && raw[at] != 'd') check.markers_valid = false;
  }
  return check;
}

void expect_check(const std::string& raw, Simd simd, const std::string& what) {
  const PairCheck expected = expected_check(raw);
  const PairCheck got = check_pairs(raw, simd);
  ASSERT_EQ(got.clean, expected.clean) << what << " in " << raw.size() << " bytes";
  ASSERT_EQ(got.markers_valid, expected.markers_valid) << what << " in " << raw.size() << " bytes";
}

// Lengths around the lanes and the 64 and 128 bytes tested at once; a
// carriage return, a Ctrl-Z and a bad marker at every place, alone and
// with a bad marker before and after them.
TEST_P(CheckPairs, FindsTheFirstTextControlAndEveryBadMarkerBeforeIt) {
  for (std::size_t length : {0u, 1u, 2u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 128u, 129u, 200u}) {
    const std::string good =
        encrypted(letters(length / 2), 'k', Simd::plain) + std::string(length % 2, 'x');
    expect_check(good, GetParam(), "good pairs");
    for (std::size_t at = 0; at < length; ++at) {
      for (char put : {'\r', '\x1a', '!'}) {
        std::string raw = good;
        raw[at] = put;
        const std::string what =
            ::testing::PrintToString(std::string(1, put)) + " at " + std::to_string(at);
        expect_check(raw, GetParam(), what);
        for (std::size_t bad = 1; bad < length; bad += 7) {
          std::string both = raw;
          if (both[bad] != put) both[bad] = 'e';
          expect_check(both, GetParam(), what + ", bad marker at " + std::to_string(bad));
        }
      }
    }
  }
}

// The encryption that also finds the first byte the text convention would
// change gives encrypt_text's pairs and find_text_change's place: over the
// raw texts above, and over DOS lines whose line feeds are taken away one
// at a time, with a Ctrl-Z after that.
TEST_P(EncryptText, FindingTheFirstChangeGivesTheSamePairsAndItsPlace) {
  std::vector<std::string> texts = raw_texts();
  // Lines of 6 and 9 bytes put their carriage returns at every place of
  // the 64 bytes and of the groups, the last among them.
  for (const std::string line : {"a line\r\n", "line\r\n", "a lines\r\n"}) {
    std::string lines;
    while (lines.size() < 1100) lines += line;
    for (std::size_t length : {255u, 256u, 257u, 258u, 511u, 512u, 513u, 1024u, 1025u}) {
      const std::string dos = lines.substr(0, length);
      texts.push_back(dos);
      for (std::size_t at = 0; at < length; ++at) {
        if (dos[at] != '\n') continue;
        std::string lone = dos;
        lone[at] = 'x';
        texts.push_back(lone);
        lone[std::min(length - 1, at + 40)] = '\x1a';
        texts.push_back(lone);
      }
    }
  }
  // A carriage return last in a group, before a group of Unix text.
  for (std::size_t at : {63u, 255u, 511u}) {
    for (const char* after : {"\n", "x", ""}) {
      texts.push_back(std::string(at, 'a') + "\r" + after + std::string(300, 'u'));
    }
    texts.push_back(std::string(at, 'a') + "\r");
  }
  for (const std::string& raw : texts) {
    std::string expected(2 * raw.size(), '\0');
    const TextPairs want = encrypt_text(raw, 'k', expected.data(), Simd::plain);
    expected.resize(2 * want.characters);
    std::string pairs(2 * raw.size(), '\0');
    const TextPairsAndChange got = encrypt_text_finding_change(raw, 'k', pairs.data(), GetParam());
    pairs.resize(2 * got.made.characters);
    ASSERT_EQ(pairs, expected) << ::testing::PrintToString(raw);
    ASSERT_EQ(got.made.ctrl_z, want.ctrl_z) << ::testing::PrintToString(raw);
    ASSERT_EQ(got.change, files::find_text_change(raw, Simd::plain))
        << ::testing::PrintToString(raw);
  }
}

// The check and the decryption in one pass give what the two give one
// after the other: the same lines of a clean block, and no lines of one with
// a carriage return, a Ctrl-Z or a bad marker at any place, with an odd
// last byte or without, around the lanes of 32 pairs.
TEST_P(CheckPairs, AndTheLinesInOnePassAsCheckThenDecrypt) {
  for (std::size_t length : {0u, 1u, 2u, 63u, 64u, 65u, 127u, 128u, 129u, 191u, 192u, 300u}) {
    const std::string text = letters(length / 2) + "\n\n";
    const std::string good =
        encrypted(text.substr(0, length / 2), 'k', Simd::plain) + std::string(length % 2, 'x');
    std::vector<std::string> raws = {good};
    for (std::size_t at = 0; at < length; ++at) {
      for (char put : {'\r', '\x1a', '!'}) {
        std::string raw = good;
        raw[at] = put;
        raws.push_back(raw);
      }
    }
    for (const std::string& raw : raws) {
      const PairCheck check = check_pairs(raw, Simd::plain);
      const bool clean = check.markers_valid && check.clean == raw.size();
      std::string expected(raw.size(), '\0');
      if (clean) {
        const std::span<const char> pairs(raw.data(), raw.size() & ~std::size_t{1});
        expected.resize(decrypt_lines(pairs, 'k', expected.data(), Simd::plain).length);
      }
      std::string lines(raw.size(), '\0');
      const CheckedLines made = decrypt_checked_lines(raw, 'k', lines.data(), GetParam());
      ASSERT_EQ(made.clean, clean) << ::testing::PrintToString(raw);
      if (clean) {
        lines.resize(made.length);
        ASSERT_EQ(lines, expected) << ::testing::PrintToString(raw);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, EncryptPairs, ::testing::ValuesIn(simd::simd_here()), path_name);
INSTANTIATE_TEST_SUITE_P(Paths, EncryptText, ::testing::ValuesIn(simd::simd_here()), path_name);
INSTANTIATE_TEST_SUITE_P(Paths, DecryptPairs, ::testing::ValuesIn(simd::simd_here()), path_name);
INSTANTIATE_TEST_SUITE_P(Paths, CheckPairs, ::testing::ValuesIn(simd::simd_here()), path_name);
INSTANTIATE_TEST_SUITE_P(Paths, MarkersValid, ::testing::ValuesIn(simd::simd_here()), path_name);
INSTANTIATE_TEST_SUITE_P(Paths, ExpandLineEnds, ::testing::ValuesIn(simd::simd_here()), path_name);
INSTANTIATE_TEST_SUITE_P(Paths, DecryptLines, ::testing::ValuesIn(simd::simd_here()), path_name);

}  // namespace
}  // namespace belz::engine
