// The block jobs over real files, on each instruction set this processor
// runs: carriage returns and Ctrl-Z at the places around the edges of the
// reader's blocks, where a one-pass loop could lose or double a byte.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cipher/large_stream.h"
#include "cipher/pair_format.h"
#include "support/test_support.h"

namespace belz::cipher {
namespace {

using belz::testing::TempDir;
using belz::testing::write_bytes;
using files::Simd;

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
    write_bytes(path_, raw);
    std::optional<files::TextReader> reader = files::TextReader::open(path_);
    EXPECT_TRUE(reader.has_value());
    Job job(*reader, args..., GetParam());
    std::string output;
    while (job.next_block()) output.append(job.output());
    EXPECT_FALSE(job.read_failed());
    not_encrypted_ = job.not_encrypted();
    characters_ = job.characters();
    return output;
  }

  TempDir dir_;
  std::string path_ = dir_ / "file";
  bool not_encrypted_ = false;
  std::uint64_t characters_ = 0;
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

std::string path_name(const ::testing::TestParamInfo<Simd>& param) {
  return std::string(files::simd_name(param.param));
}

INSTANTIATE_TEST_SUITE_P(Paths, BlockJobs, ::testing::ValuesIn(files::simd_here()), path_name);

}  // namespace
}  // namespace belz::cipher
