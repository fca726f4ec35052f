// The block write path of the safe writer: bytes of every size, small ones
// gathered in the buffer and large ones written straight through behind
// what it holds, reach the file whole and in order.
#include <gtest/gtest.h>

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
