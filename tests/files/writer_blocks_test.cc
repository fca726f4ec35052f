// The block write path of the safe writer: bytes of every size, small ones
// gathered in the buffer and large ones written straight through behind
// what it holds, reach the file whole and in order.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "files/writer.h"
#include "support/test_support.h"

namespace belz::files {
namespace {

using belz::testing::read_bytes;
using belz::testing::TempDir;

// Bytes that differ from place to place, so that a chunk written twice,
// dropped or out of order shows.
std::string numbered(std::size_t size, std::size_t from) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((from + i) * 7 % 251);
  return bytes;
}

struct Sizes {
  const char* what;
  std::vector<std::size_t> writes;
};

TEST(SafeWriterBlocks, WritesOfAnySizeReachTheFileInOrder) {
  const std::size_t k = 1024;
  const std::vector<Sizes> cases = {
      {"large only", {128 * k, 128 * k - 6, 64 * k + 1}},
      {"small then large", {1, 100, 32 * k, 5, 32 * k - 1, 64 * k - 100}},
      {"filling the buffer exactly", {60 * k, 4 * k, 1, 64 * k - 1}},
      {"just under and at the straight-through size", {32 * k - 1, 32 * k, 32 * k + 1, 3}},
      {"whole units", {4 * k, 4 * k, 64 * k, 8 * k}},
      {"large behind a nearly full buffer", {64 * k - 1, 200 * k}},
      {"empty writes between", {0, 40 * k, 0, 0, 7}},
      {"past several steps of early writeback", std::vector<std::size_t>(170, 128 * k - 3)},
      {"small blocks past the large size", std::vector<std::size_t>(100, 33000)},
      {"a large save that reaches the large size off a unit",
       {k * k - 4 * k, 60 * k + 5, 40 * k, k * k + 1, 33 * k, 5, 3 * k * k}},
      {"one write far past the large size", {7, 5 * k * k + 3, 33000, 2 * k * k}},
      {"writes that end just before and after large units",
       {k * k - 1, 2, k * k - 2, 32 * k, k * k - 32 * k, 1}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::optional<SafeWriter> writer = SafeWriter::create(dir / "out");
    ASSERT_TRUE(writer.has_value());
    std::string expected;
    for (std::size_t size : c.writes) {
      const std::string bytes = numbered(size, expected.size());
      ASSERT_TRUE(writer->write(bytes)) << c.what;
      expected += bytes;
    }
    ASSERT_TRUE(writer->commit().is_ok()) << c.what;
    EXPECT_TRUE(read_bytes(dir / "out") == expected) << c.what;
  }
}

// Text and raw bytes mixed, with a send between, past the large size: the
// buffer's room follows the file's offset whatever wrote last.
TEST(SafeWriterBlocks, TextAndBytesMixedAcrossTheLargeSizeReachTheFileInOrder) {
  TempDir dir;
  std::optional<SafeWriter> writer = SafeWriter::create(dir / "out");
  ASSERT_TRUE(writer.has_value());
  std::string expected;
  for (std::size_t round = 0; expected.size() < (5u << 20); ++round) {
    std::string text = numbered(1000 + round * 37 % 50000, expected.size());
    for (std::size_t at = round % 97; at < text.size(); at += 61 + round % 13) text[at] = '\n';
    ASSERT_TRUE(writer->write_text(text));
    for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string bytes = numbered(round % 3 == 0 ? 40000 + round : 300, expected.size());
    ASSERT_TRUE(writer->write(bytes));
    expected += bytes;
    if (round == 40) {
      ASSERT_TRUE(writer->send());
    }
  }
  ASSERT_TRUE(writer->commit().is_ok());
  EXPECT_TRUE(read_bytes(dir / "out") == expected);
}

// The write system calls the whole process has made so far (every thread's).
std::optional<long> writes_so_far() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long count = 0;
  while (io >> name >> count) {
    if (name == "syscw:") return count;
  }
  return std::nullopt;
}

// A large save made of small blocks, of bytes or of text, is written in
// large units, not a write for each block or two: the kernel takes writes
// that end inside its large pages at several times the cost.
TEST(SafeWriterBlocks, ALargeSaveOfSmallBlocksIsWrittenInLargeUnits) {
  const std::size_t size = 16 << 20;
  for (const bool text : {false, true}) {
    TempDir dir;
    std::optional<SafeWriter> writer = SafeWriter::create(dir / "out");
    ASSERT_TRUE(writer.has_value());
    const std::optional<long> before = writes_so_far();
    if (!before) GTEST_SKIP() << "no write counts in /proc/self/io";
    std::string block = numbered(33000, 0);
    for (std::size_t at = 77; at < block.size(); at += 80) block[at] = '\n';
    for (std::size_t done = 0; done < size; done += block.size()) {
      ASSERT_TRUE(text ? writer->write_text(block) : writer->write(block));
    }
    ASSERT_TRUE(writer->commit().is_ok());
    const long writes = *writes_so_far() - *before;
    // The first MiB in blocks of 64 KiB, then about one write a MiB, where
    // a write for each block would be over 500.
    EXPECT_LE(writes, 60) << (text ? "text" : "bytes");
  }
}

TEST(SafeWriterBlocks, ALargeWriteToAFullDeviceFails) {
  std::optional<SafeWriter> writer = SafeWriter::create("/dev/full");
  ASSERT_TRUE(writer.has_value());
  EXPECT_TRUE(writer->write("buffered"));
  EXPECT_FALSE(writer->write(std::string(100 * 1024, 'x')));
  EXPECT_FALSE(writer->write("more"));
  EXPECT_FALSE(writer->commit().is_ok());
}

}  // namespace
}  // namespace belz::files
