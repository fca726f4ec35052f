// The reader's helper thread, which reads a large regular file ahead of
// its caller: what it delivers, block by block and state by state, is what
// the reader gives without it, for every way of reading, at every block
// and unit edge, with a read that fails anywhere.
#include "files/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/text_scan.h"
#include "signals/signals.h"
#include "support/in_child.h"
#include "support/tasks.h"
#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::files {
namespace {

using ::belz::testing::TempDir;
using ::belz::testing::write_bytes;
using Ahead = TextReader::Ahead;

constexpr std::size_t kBlock = kBlockSize;
constexpr std::size_t kNone = std::string::npos;

// Letters with carriage returns and Ctrl-Zs at the given places.
std::string letters_with(std::size_t size, const std::vector<std::size_t>& crs,
                         const std::vector<std::size_t>& ctrl_zs) {
  std::string bytes(size, 'x');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  for (std::size_t at : crs) bytes[at] = 13;
  for (std::size_t at : ctrl_zs) bytes[at] = 26;
  return bytes;
}

// Numbered lines with CR LF ends, cut to the size.
std::string dos_text_of(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + "\r\n";
  text.resize(size);
  return text;
}

// Everything a caller can see of a reader, in the order it saw it: each
// delivery with the reader's counts and states after it.
using Trace = std::vector<std::string>;

void note(Trace& trace, const TextReader& reader, std::string_view delivered) {
  trace.push_back(std::string(delivered) + "|" + std::to_string(reader.bytes_consumed()) + "|" +
                  std::to_string(reader.failed()) + std::to_string(reader.abandoned()));
}

void note_end(Trace& trace, const TextReader& reader) {
  trace.push_back("end " + std::to_string(reader.file_size()) + " " + reader.error().message());
}

// The raw bytes, ended at a Ctrl-Z as the encryption job ends them.
Trace by_raw(TextReader& reader) {
  Trace trace;
  for (std::string_view raw = reader.read_raw(); !raw.empty(); raw = reader.read_raw()) {
    const std::size_t ctrl_z = raw.find('\x1a');
    note(trace, reader, raw.substr(0, ctrl_z));
    if (ctrl_z != kNone) reader.end_text();
  }
  note_end(trace, reader);
  return trace;
}

Trace by_block(TextReader& reader) {
  Trace trace;
  for (std::string_view text = reader.read_block(); !text.empty(); text = reader.read_block()) {
    note(trace, reader, text);
  }
  note_end(trace, reader);
  return trace;
}

Trace by_next(TextReader& reader) {
  std::string text;
  unsigned char c = 0;
  while (reader.next(c)) text += static_cast<char>(c);
  Trace trace;
  note(trace, reader, text);
  note_end(trace, reader);
  return trace;
}

// A few characters one at a time, then the rest of the block raw, then
// text in odd-sized reads: the ways mixed.
Trace mixed(TextReader& reader) {
  Trace trace;
  unsigned char c = 0;
  for (int i = 0; i < 3 && reader.next(c); ++i) note(trace, reader, std::string(1, char(c)));
  note(trace, reader, reader.read_raw());
  std::vector<char> chunk(kBlock + 17);
  while (std::size_t n = reader.read(chunk)) note(trace, reader, {chunk.data(), n});
  note_end(trace, reader);
  return trace;
}

struct Way {
  const char* name;
  std::function<Trace(TextReader&)> read;
};

const std::vector<Way>& ways() {
  static const std::vector<Way> all = {
      {"raw", by_raw}, {"block", by_block}, {"next", by_next}, {"mixed", mixed}};
  return all;
}

TextReader open_file(const std::string& path, Ahead ahead) {
  std::optional<TextReader> reader = TextReader::open(path, nullptr, {}, ahead);
  EXPECT_TRUE(reader.has_value()) << path;
  return reader ? std::move(*reader) : TextReader::over_bytes("");
}

struct ReadCase {
  const char* name;
  std::size_t size;
  std::vector<std::size_t> crs;
  std::vector<std::size_t> ctrl_zs;
};
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadAheadCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadAheadCases, GivesWhatTheReaderGivesWithoutIt) {
  const ReadCase& c = GetParam();
  const std::string bytes = letters_with(c.size, c.crs, c.ctrl_zs);
  TempDir dir;
  write_bytes(dir / "in", bytes);
  for (const Way& way : ways()) {
    SCOPED_TRACE(way.name);
    TextReader plain = open_file(dir / "in", Ahead::never);
    TextReader ahead = open_file(dir / "in", Ahead::when_large);
    EXPECT_EQ(way.read(ahead), way.read(plain));
    TextReader memory = TextReader::over_bytes(bytes, Ahead::never);
    TextReader memory_ahead = TextReader::over_bytes(bytes, Ahead::when_large);
    EXPECT_EQ(way.read(memory_ahead), way.read(memory));
  }
}

// The helper reads four blocks at a time.
constexpr std::size_t kUnit = 4 * kBlock;

INSTANTIATE_TEST_SUITE_P(
    Edges, ReadAheadCases,
    ::testing::Values(
        ReadCase{"OneBlock", kBlock, {}, {}}, ReadCase{"OneBlockAndAByte", kBlock + 1, {}, {}},
        ReadCase{"OneUnit", kUnit, {}, {}}, ReadCase{"OneUnitAndAByte", kUnit + 1, {kUnit}, {}},
        ReadCase{"UnitLessAByte", kUnit - 1, {kUnit - 2}, {}},
        ReadCase{"ManyUnits", 9 * kUnit + 123, {5, kBlock - 1, kBlock, 3 * kUnit - 1}, {}},
        ReadCase{"CrsAtEveryBlockEdge",
                 6 * kBlock,
                 {kBlock - 1, kBlock, 2 * kBlock - 1, 2 * kBlock, kUnit - 1, kUnit},
                 {}},
        ReadCase{"CtrlZLastOfAUnit", 3 * kUnit, {}, {kUnit - 1}},
        ReadCase{"CtrlZFirstOfAUnit", 3 * kUnit, {kUnit - 1}, {kUnit}},
        ReadCase{"CtrlZInTheSecondBlock", 3 * kUnit, {kBlock + 1}, {kBlock + 2, kBlock + 9}},
        ReadCase{"CtrlZLastByte", 2 * kUnit + 5, {}, {2 * kUnit + 4}},
        ReadCase{"CtrlZFirstByte", 2 * kUnit, {}, {0}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ReadAhead, BlocksOfNothingButCarriageReturnsAreSkippedAlike) {
  const std::string bytes = std::string(5 * kBlock, '\r') + "end\r\n" + std::string(kUnit, '\r');
  for (const Way& way : ways()) {
    SCOPED_TRACE(way.name);
    TextReader plain = TextReader::over_bytes(bytes, Ahead::never);
    TextReader ahead = TextReader::over_bytes(bytes, Ahead::when_large);
    EXPECT_EQ(way.read(ahead), way.read(plain));
  }
}

// --- A read that fails ----------------------------------------------------

class ReadAheadFailure : public ::testing::TestWithParam<std::size_t> {};

// The error comes with the block where the read failed, after every byte
// before it, as without the helper.
TEST_P(ReadAheadFailure, IsToldAtTheBlockWhereTheReadFailed) {
  const std::size_t fails_at = GetParam();
  const std::string bytes = letters_with(6 * kBlock + 7, {kBlock - 1, kUnit}, {});
  for (const Way& way : ways()) {
    SCOPED_TRACE(way.name);
    TextReader plain = TextReader::over_failing_bytes(bytes, fails_at, EIO, Ahead::never);
    TextReader ahead = TextReader::over_failing_bytes(bytes, fails_at, EIO, Ahead::when_large);
    const Trace trace = way.read(ahead);
    EXPECT_EQ(trace, way.read(plain));
    EXPECT_NE(trace.back().find("Input/output error"), kNone) << trace.back();
  }
  TextReader ahead = TextReader::over_failing_bytes(bytes, fails_at, EIO, Ahead::when_large);
  std::string raw;
  for (std::string_view block = ahead.read_raw(); !block.empty(); block = ahead.read_raw()) {
    EXPECT_FALSE(ahead.failed());
    raw += block;
  }
  EXPECT_EQ(raw, bytes.substr(0, fails_at));
  EXPECT_EQ(ahead.bytes_consumed(), fails_at);
  EXPECT_TRUE(ahead.failed());
  EXPECT_FALSE(ahead.abandoned());
}

INSTANTIATE_TEST_SUITE_P(Places, ReadAheadFailure,
                         ::testing::Values(0, 1, kBlock - 1, kBlock, kBlock + 1, kUnit - 1, kUnit,
                                           kUnit + 5, 6 * kBlock + 6));

// --- The helper's life ----------------------------------------------------

TEST(ReadAhead, ALargeFileLeftPartReadEndsItsHelper) {
  const std::string bytes = letters_with(64 * kBlock, {}, {});
  TempDir dir;
  write_bytes(dir / "in", bytes);
  { TextReader never_read = open_file(dir / "in", Ahead::when_large); }
  {
    TextReader reader = open_file(dir / "in", Ahead::when_large);
    EXPECT_EQ(reader.read_raw(), std::string_view(bytes).substr(0, kBlock));
  }
  {
    TextReader reader = open_file(dir / "in", Ahead::when_large);
    EXPECT_FALSE(reader.read_raw().empty());
    reader.end_text();
    EXPECT_TRUE(reader.read_raw().empty());
    EXPECT_TRUE(reader.read_block().empty());
    EXPECT_EQ(reader.bytes_consumed(), kBlock);
  }
}

TEST(ReadAhead, AReaderMovedPartWayGoesOnWhereItWas) {
  const std::string bytes = letters_with(3 * kUnit, {7, kUnit}, {});
  TextReader first = TextReader::over_bytes(bytes, Ahead::when_large);
  std::string text;
  unsigned char c = 0;
  for (int i = 0; i < 10 && first.next(c); ++i) text += static_cast<char>(c);
  TextReader second = std::move(first);
  first = TextReader::over_bytes("");
  for (std::string_view more = second.read_block(); !more.empty(); more = second.read_block()) {
    text += more;
  }
  EXPECT_EQ(text, ::belz::testing::as_text(bytes));
}

// A file that changes after a block was taken gives, from the next block
// on, what reads made then give: the helper may have read it before the
// change, or not.
struct ChangeCase {
  const char* name;
  std::size_t size;
  std::size_t shrunk_to;  // kNone: grown by "more" instead
};
void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class ReadAheadChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ReadAheadChange, GivesWhatTheFileHoldsWhenEachBlockIsTaken) {
  const ChangeCase& c = GetParam();
  const std::string bytes = letters_with(c.size, {}, {});
  TempDir dir;
  for (Ahead ahead : {Ahead::never, Ahead::when_large}) {
    write_bytes(dir / "in", bytes);
    TextReader reader = open_file(dir / "in", ahead);
    std::string raw(reader.read_raw());
    if (c.shrunk_to == kNone) {
      std::ofstream(dir / "in", std::ios::app) << "more";
    } else {
      ASSERT_EQ(::truncate((dir / "in").c_str(), static_cast<off_t>(c.shrunk_to)), 0);
    }
    for (std::string_view block = reader.read_raw(); !block.empty(); block = reader.read_raw()) {
      EXPECT_LE(block.size(), kBlock);
      raw += block;
    }
    const std::string expected =
        c.shrunk_to == kNone ? bytes + "more" : bytes.substr(0, std::max(kBlock, c.shrunk_to));
    EXPECT_EQ(raw, expected) << (ahead == Ahead::never ? "plain" : "ahead");
    EXPECT_EQ(reader.bytes_consumed(), expected.size());
    EXPECT_FALSE(reader.failed());
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, ReadAheadChange,
                         ::testing::Values(ChangeCase{"GrownAtTheEnd", 3 * kBlock, kNone},
                                           ChangeCase{"GrownPastAUnit", 9 * kBlock + 5, kNone},
                                           ChangeCase{"ShrunkToNothing", 8 * kBlock, 0},
                                           ChangeCase{"ShrunkInsideTheBlockTaken", 8 * kBlock, 10},
                                           ChangeCase{"ShrunkToABlockEdge", 8 * kBlock, 2 * kBlock},
                                           ChangeCase{"ShrunkInsideABlock", 8 * kBlock,
                                                      kUnit + kBlock / 2},
                                           ChangeCase{"ShrunkByAByte", 8 * kBlock, 8 * kBlock - 1}),
                         [](const auto& test) { return std::string(test.param.name); });

// The reader's helpers now running in this process.
std::vector<std::filesystem::path> helper_threads() { return testing::threads_named("read-ahead"); }

// The helper has ended at the end it met; the file grows after it.
TEST(ReadAhead, AFileGrownAfterTheHelperMetItsEndGoesOn) {
  const std::string bytes = letters_with(3 * kBlock, {}, {});
  TempDir dir;
  write_bytes(dir / "in", bytes);
  TextReader reader = open_file(dir / "in", Ahead::when_large);
  std::string raw;
  while (raw.size() < bytes.size()) raw += reader.read_raw();
  ASSERT_TRUE(::belz::testing::eventually([] { return helper_threads().empty(); }));
  std::ofstream(dir / "in", std::ios::app) << "more";
  for (std::string_view block = reader.read_raw(); !block.empty(); block = reader.read_raw()) {
    raw += block;
  }
  EXPECT_EQ(raw, bytes + "more");
}

// The program's handlers expect to run on its one thread of control.
TEST(ReadAhead, TheHelperBlocksEverySignal) {
  TempDir dir;
  write_bytes(dir / "in", letters_with(64 * kBlock, {}, {}));
  TextReader reader = open_file(dir / "in", Ahead::when_large);
  ASSERT_FALSE(reader.read_raw().empty());
  const std::vector<std::filesystem::path> helpers = helper_threads();
  EXPECT_EQ(helpers.size(), 1u);
  for (const std::filesystem::path& task : helpers) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGCHLD,
                       SIGPIPE, SIGALRM, SIGUSR1}) {
      EXPECT_TRUE(testing::blocks(task, signal)) << "signal " << signal;
    }
  }
}

// Many small files are read one after another: a thread for each would
// cost more than it saves.
TEST(ReadAhead, AFileOfOneBlockOrAnAdoptedOneIsReadWithoutAHelper) {
  TempDir dir;
  write_bytes(dir / "small", letters_with(kBlock, {}, {}));
  write_bytes(dir / "large", letters_with(8 * kBlock, {}, {}));
  TextReader small = open_file(dir / "small", Ahead::when_large);
  EXPECT_EQ(small.read_raw().size(), kBlock);
  TextReader plain = open_file(dir / "large", Ahead::never);
  EXPECT_EQ(plain.read_raw().size(), kBlock);
  std::optional<TextReader> adopted =
      TextReader::adopt(::open((dir / "large").c_str(), O_RDONLY | O_CLOEXEC), "large");
  ASSERT_TRUE(adopted.has_value());
  EXPECT_EQ(adopted->read_raw().size(), kBlock);
  EXPECT_TRUE(helper_threads().empty());
}

// A unit read while two or more are ready ahead of the caller's is looked
// at on the helper for what the caller asked: here the caller waits until
// the helper has read four units before taking any, so the first two were
// read with the caller close behind and the last two ahead of it.
TEST(ReadAhead, AUnitReadWellAheadIsLookedAtForWhatTheCallerAsked) {
  std::vector<std::size_t> crs = {8 * kBlock + 7, 8 * kBlock + 40, 10 * kBlock - 1};
  std::vector<std::size_t> ctrl_zs = {13 * kBlock + 5};
  std::string bytes = letters_with(16 * kBlock, crs, ctrl_zs);
  bytes[8 * kBlock + 8] = '\n';  // the first CR ends a line, the others do not
  for (detail::Scan scan : {detail::Scan::controls, detail::Scan::changes}) {
    std::mutex mutex;
    std::condition_variable read;
    std::size_t reads = 0;
    std::size_t taken = 0;
    auto source = [&](char* into, std::size_t size) {
      const std::size_t got = std::min(size, bytes.size() - taken);
      std::memcpy(into, bytes.data() + taken, got);
      taken += got;
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++reads;
      }
      read.notify_all();
      return detail::Piece{into, got};
    };
    std::unique_ptr<detail::ReadAhead> ahead = detail::ReadAhead::start(source, scan);
    ASSERT_NE(ahead, nullptr);
    {
      std::unique_lock<std::mutex> lock(mutex);
      read.wait(lock, [&] { return reads >= 4; });
    }
    for (std::size_t block = 0; block < 16; ++block) {
      const detail::Piece piece = ahead->next(scan);
      ASSERT_EQ(piece.size, kBlock);
      const std::span<const char> raw(piece.data, piece.size);
      if (block < 8) {
        EXPECT_EQ(piece.scanned, detail::Scan::none) << block;
        continue;
      }
      EXPECT_EQ(piece.scanned, scan) << block;
      const std::size_t expected =
          scan == detail::Scan::controls ? find_text_control(raw) : find_text_change(raw);
      EXPECT_EQ(piece.found, expected) << block;
    }
    EXPECT_EQ(ahead->next(scan).size, 0u);
  }
}

// Where the reader says it found a raw block's first change, it is where
// the search finds it; a block the caller half took as text is not told.
TEST(ReadAhead, TheChangesTheReaderFoundAreWhereTheSearchFindsThem) {
  TempDir dir;
  std::string bytes = dos_text_of(64 * kBlock);
  for (std::size_t at : {kBlock - 1, 5 * kBlock + 3, 30 * kBlock + 9}) bytes[at + 1] = 'x';
  bytes[40 * kBlock + 2] = 26;
  write_bytes(dir / "in", bytes);
  TextReader reader = open_file(dir / "in", Ahead::when_large);
  reader.look_for_text_changes();
  std::string read;
  for (std::string_view raw = reader.read_raw(); !raw.empty(); raw = reader.read_raw()) {
    read += raw;
    const std::size_t found = reader.raw_text_change();
    if (found != TextReader::kNotLooked) {
      EXPECT_EQ(found, find_text_change(raw)) << read.size();
    }
  }
  EXPECT_EQ(read, bytes);
  TextReader mixed = TextReader::over_bytes("ab\r\ncd", Ahead::never);
  mixed.look_for_text_changes();
  unsigned char first = 0;
  ASSERT_TRUE(mixed.next(first));
  EXPECT_EQ(mixed.read_raw(), "b\ncd");
  EXPECT_EQ(mixed.raw_text_change(), TextReader::kNotLooked);
}

using ::belz::testing::expect_in_child;
using ::belz::testing::fails;

// Checked before each block, as before each read: what the helper has
// ready is not delivered once the signal is noted.
TEST(ReadAheadDeathTest, AnEndingSignalAbandonsTheNextBlock) {
  expect_in_child([] {
    TempDir dir;
    write_bytes(dir / "in", letters_with(16 * kBlock, {}, {}));
    TextReader reader = open_file(dir / "in", Ahead::when_large);
    if (fails(reader.read_raw().size() != kBlock, "first block")) return false;
    std::raise(SIGTERM);
    return !fails(!reader.read_raw().empty(), "nothing more") &&
           !fails(!reader.abandoned(), "abandoned") && !fails(!reader.failed(), "failed") &&
           !fails(reader.bytes_consumed() != kBlock, "one block taken");
  });
}

}  // namespace
}  // namespace belz::files
