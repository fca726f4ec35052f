// The block jobs over real files, on each instruction set this processor
// runs: carriage returns and Ctrl-Z at the places around the edges of the
// reader's blocks, where a one-pass loop could lose or double a byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/large_stream.h"
#include "engine/pair_format.h"
#include "support/simd_paths.h"
#include "support/test_support.h"

namespace belz::engine {
namespace {

using belz::testing::path_name;
using belz::testing::TempDir;
using belz::testing::write_bytes;
using simd::Simd;

constexpr unsigned char kKey = 'k';

// The text of raw file bytes, a byte at a time.
std::string text_of(const std::string& raw) {
  std::string text;
  text.reserve(raw.size());
  for (char c : raw) {
    if (c == '\x1a') break;
    if (c != '\r') text += c;
  }
  return text;
}

std::string pairs_of(const std::string& text) {
  std::string pairs;
  pairs.reserve(2 * text.size());
  for (char c : text) {
    const Pair pair = encrypt_char(static_cast<unsigned char>(c), kKey);
    pairs += static_cast<char>(pair.character);
    pairs += static_cast<char>(pair.marker);
  }
  return pairs;
}

// What decryption gives for the text of an encrypted file: the characters
// of its complete pairs, each line feed as carriage return and line feed;
// nothing when a marker is bad.
// The index of the first pair of the text of raw whose marker is bad.
std::optional<std::size_t> first_bad_pair_of(const std::string& raw) {
  const std::string pairs = text_of(raw);
  for (std::size_t at = 0; at + 1 < pairs.size(); at += 2) {
    if (!is_marker(static_cast<unsigned char>(pairs[at + 1]))) return at / 2;
  }
  return std::nullopt;
}

std::optional<std::string> restored_of(const std::string& raw) {
  const std::string pairs = text_of(raw);
  std::string restored;
  for (std::size_t at = 0; at + 1 < pairs.size(); at += 2) {
    const Pair pair = {static_cast<unsigned char>(pairs[at]),
                       static_cast<unsigned char>(pairs[at + 1])};
    if (!is_marker(pair.marker)) return std::nullopt;
    const auto c = static_cast<char>(decrypt_pair(pair, kKey));
    if (c == '\n') restored += '\r';
    restored += c;
  }
  return restored;
}

std::string letters(std::size_t length) {
  std::string text(length, 'x');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// The places of a file of a few blocks where a byte meets a block's edge.
std::vector<std::size_t> around_the_edges(std::size_t file_size) {
  std::vector<std::size_t> places;
  for (std::size_t edge = kLargeBlock; edge < file_size; edge += kLargeBlock) {
    for (std::size_t at = edge - 34; at < edge + 34; ++at) places.push_back(at);
  }
  places.push_back(0);
  places.push_back(file_size - 1);
  return places;
}

class BlockJobs : public ::testing::TestWithParam<Simd> {
 protected:
  // Every block of the job over the file holding raw, joined.
  template <typename Job, typename... Args>
  std::string run(const std::string& raw, Args... args) {
    // A new file each time: ext4 writes back a file cut short and written
    // again, which would make the test wait for the disk.
    std::filesystem::remove(path_);
    write_bytes(path_, raw);
    std::optional<files::TextReader> reader = files::TextReader::open(path_);
    EXPECT_TRUE(reader.has_value());
    Job job(*reader, args..., GetParam());
    std::string output;
    while (job.next_block()) output.append(job.output());
    EXPECT_FALSE(job.read_failed());
    not_encrypted_ = job.not_encrypted();
    characters_ = job.characters();
    if constexpr (std::is_same_v<Job, CheckJob>) bad_pair_ = job.bad_pair();
    return output;
  }

  TempDir dir_;
  std::string path_ = dir_ / "file";
  bool not_encrypted_ = false;
  std::uint64_t characters_ = 0;
  std::uint64_t bad_pair_ = 0;
};

TEST_P(BlockJobs, EncryptionDropsACarriageReturnAtTheEdgeOfABlock) {
  const std::string plain = letters(kLargeBlock + 100);
  for (std::size_t at : around_the_edges(plain.size())) {
    for (const char* put : {"\r", "\r\n", "\r\r"}) {
      std::string raw = plain;
      raw.replace(at, 2, put);
      ASSERT_EQ(run<EncryptJob>(raw, kKey), pairs_of(text_of(raw))) << "at " << at;
      ASSERT_EQ(characters_, text_of(raw).size()) << "at " << at;
    }
  }
}

TEST_P(BlockJobs, EncryptionEndsAtACtrlZAtTheEdgeOfABlock) {
  std::string plain = letters(kLargeBlock + 100);
  for (std::size_t at = 1; at < plain.size(); at += 41) plain[at] = '\r';
  for (std::size_t at : around_the_edges(plain.size())) {
    std::string raw = plain;
    raw[at] = '\x1a';
    ASSERT_EQ(run<EncryptJob>(raw, kKey), pairs_of(text_of(raw))) << "at " << at;
  }
}

TEST_P(BlockJobs, EncryptionPassesOverABlockOfCarriageReturnsOnly) {
  const std::string raw = "ab" + std::string(3 * kLargeBlock, '\r') + "cd";
  EXPECT_EQ(run<EncryptJob>(raw, kKey), pairs_of("abcd"));
}

// Lines of text, encrypted: the pairs of an encrypted file.
std::string encrypted_lines(std::size_t pairs) {
  std::string text;
  while (text.size() < pairs) text += "A line of a long text\n";
  text.resize(pairs);
  return pairs_of(text);
}

// What View Output shows of the first block: its text as restored, with
// the line ends the text has, whichever line ends the job writes.
TEST_P(BlockJobs, DecryptionShowsTheTextOfItsFirstBlock) {
  const std::string text = "one\ntwo\r\n\r\rthree\n\n" + letters(100) + "\r";
  for (LineEnds ends : {LineEnds::dos, LineEnds::line_feed}) {
    files::TextReader reader = files::TextReader::over_bytes(pairs_of(text));
    DecryptJob job(reader, kKey, GetParam(), ends);
    ASSERT_TRUE(job.next_block());
    EXPECT_EQ(job.shown(), text);
  }
}

class DecryptionAtTheEdges : public BlockJobs {
 protected:
  // Checks, then decrypts, the file holding raw, as Large File Decryption
  // does; expects what the format says.
  void expect_format(const std::string& raw, const std::string& what) {
    const std::optional<std::string> restored = restored_of(raw);
    run<CheckJob>(raw);
    ASSERT_EQ(not_encrypted_, !restored.has_value()) << what;
    if (!restored) {
      ASSERT_EQ(bad_pair_, first_bad_pair_of(raw)) << what;
      return;
    }
    ASSERT_EQ(characters_, text_of(raw).size() / 2) << what;
    ASSERT_TRUE(run<DecryptJob>(raw, kKey) == *restored) << what;
    ASSERT_FALSE(not_encrypted_) << what;
  }
};

TEST_P(DecryptionAtTheEdges, ACarriageReturnOrCtrlZAnywhereNearABlockEdge) {
  const std::string pairs = encrypted_lines(kLargeBlock / 2 + 60);
  for (std::size_t at : around_the_edges(pairs.size())) {
    for (const char* put : {"\r", "\r\r", "\x1a"}) {
      std::string raw = pairs;
      raw.insert(at, put);
      expect_format(raw, ::testing::PrintToString(std::string(put)) + " at " + std::to_string(at));
    }
  }
}

TEST_P(DecryptionAtTheEdges, ABadMarkerAnywhereNearABlockEdge) {
  const std::string pairs = encrypted_lines(kLargeBlock / 2 + 60);
  for (std::size_t at : around_the_edges(pairs.size())) {
    std::string raw = pairs;
    raw[at] = '!';
    expect_format(raw, "'!' at " + std::to_string(at));
    raw.insert(at < 10 ? 0 : at - 10, "\r");
    expect_format(raw, "'!' at " + std::to_string(at) + " behind a carriage return");
  }
}

TEST_P(DecryptionAtTheEdges, AnOddByteCarriedOverSeveralBlocks) {
  // Each carriage return moves the pairs by one byte against the blocks.
  std::string raw = encrypted_lines(3 * kLargeBlock / 2);
  for (std::size_t at = kLargeBlock - 1; at < raw.size(); at += kLargeBlock) raw.insert(at, "\r");
  expect_format(raw + "X", "an odd last byte");
  expect_format(raw + "\r\n", "an editor's line end");
  expect_format(raw + "d\x1a" + "after", "a Ctrl-Z after a pair's first byte");
}

INSTANTIATE_TEST_SUITE_P(Paths, BlockJobs, ::testing::ValuesIn(simd::simd_here()), path_name);
INSTANTIATE_TEST_SUITE_P(Paths, DecryptionAtTheEdges, ::testing::ValuesIn(simd::simd_here()),
                         path_name);

}  // namespace
}  // namespace belz::engine
