/*
 * Drives the reading and writing of DOS-style text through real files, FIFOs, devices, terminals
 * and forked children, with ordinary files kept in a fresh temporary folder per test. Reader tests
 * compare what is delivered byte by byte, in chunks and in blocks with the same expected text:
 * carriage returns dropped, the end at the first Ctrl-Z. Writer tests follow one path, create,
 * write, optionally ready for a group and flush it, then commit, and look at the disk between the
 * steps. They usually end by listing the folder, so a temporary file or backup left behind fails
 * the test even when the target's bytes are right.
 */
#include "files/files.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/platform.h"
#include "signals/signals.h"
#include "support/other_users.h"
#include "support/test_support.h"

namespace belz::files {
namespace {

using ::belz::testing::as_text;
using ::belz::testing::read_bytes;
using ::belz::testing::TempDir;
using ::belz::testing::write_bytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Tests place their sizes and special bytes at multiples of this, or one to either side, so that
// block edges fall where a reader or writer could lose, repeat or misjudge a byte.
constexpr std::size_t kBlock = 64 * 1024;
namespace fs = std::filesystem;

// Letters with carriage returns and a Ctrl-Z at the given places.
std::string letters_with(std::size_t size, const std::vector<std::size_t>& crs,
                         std::size_t ctrl_z = std::string::npos) {
  // The letters run through a cycle of 26, so bytes lost or swapped show up as a break in the
  // alphabet. As 65536 leaves 16 when divided by 26, the second block starts at 'q' and does not
  // look like the first.
  std::string bytes(size, 'x');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  // Every place must be below size, as it is used as an index as it stands. The Ctrl-Z goes in
  // last and wins if both name one place; its default, npos, is never below size and so puts none
  // in.
  for (std::size_t at : crs) bytes[at] = 13;
  if (ctrl_z < size) bytes[ctrl_z] = 26;
  return bytes;
}

// The loop ends on the first false, which means either the end of the text or a read error, so a
// test that cares must ask failed() afterwards.
std::string read_all_with_next(TextReader& reader) {
  std::string text;
  unsigned char c = 0;
  while (reader.next(c)) text += static_cast<char>(c);
  return text;
}

// A count of 0 ends the loop, so the chunk must hold at least one byte. Only the n bytes just
// delivered are appended, since the rest of the buffer may still hold an earlier chunk.
std::string read_all_with_read(TextReader& reader, std::size_t chunk) {
  std::string text;
  std::vector<char> buffer(chunk);
  while (std::size_t n = reader.read(buffer)) text.append(buffer.data(), n);
  return text;
}

// A fatal assertion cannot be used in a function that returns a value, so a failed open is
// recorded and an empty reader on /dev/null is handed back. The test then goes on to its other
// checks and never dereferences an empty optional.
TextReader open_or_fail(const std::string& path) {
  Status why = Status::ok();
  std::optional<TextReader> reader = TextReader::open(path, &why);
  EXPECT_TRUE(reader.has_value()) << why.message();
  return reader ? std::move(*reader) : *TextReader::open("/dev/null");
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. Should stat fail,
// the zeroed struct makes the result 0.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Names a parameterised case after its `name` field.
constexpr auto name_of_case = [](const auto& test_info) {
  // GoogleTest builds the test's name from this, so each `name` must be unique within its suite
  // and hold only letters, digits and underscores.
  return std::string(test_info.param.name);
};

// Prints a case as its name, so that the test's listed name stays short and
// the same from build to build instead of showing the case's raw bytes.
template <typename Case>
requires requires(const Case& c) { c.name; }
// GoogleTest finds this by argument-dependent lookup, which works because the case types live in
// the same namespace. The plain overloads for PlantedLink and LimitCase further down are preferred
// over this template.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// ---------------------------------------------------------------- TextReader

struct TextCase {
  const char* name;
  // What the file holds on disk; `text` is what must come out of it.
  std::string bytes;
  std::string text;
};

class TextReaderCases : public ::testing::TestWithParam<TextCase> {};

// A reader is used up by reading, so each way of reading gets one of its own. The case
// "a\r\nb\r\n" has six bytes and must give the four of "a\nb\n" each time.
TEST_P(TextReaderCases, DeliversTheTextByNextAndByRead) {
  TempDir dir;
  write_bytes(dir / "in", GetParam().bytes);
  TextReader by_next = open_or_fail(dir / "in");
  EXPECT_EQ(read_all_with_next(by_next), GetParam().text);
  // A chunk of 1 parts every carriage return from its line feed, 3 cuts across the lines, and
  // kBlock + 1 asks for more than a block holds.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, kBlock + 1}) {
    TextReader by_read = open_or_fail(dir / "in");
    EXPECT_EQ(read_all_with_read(by_read, chunk), GetParam().text) << "chunk " << chunk;
    EXPECT_FALSE(by_read.failed());
  }
  // Asked after the reading, this tells a text that ended from one cut short by an error.
  EXPECT_FALSE(by_next.failed());
  TextReader in_memory = TextReader::over_bytes(GetParam().bytes);
  EXPECT_EQ(read_all_with_next(in_memory), GetParam().text);
  EXPECT_FALSE(in_memory.failed());
}

// Gives 254 bytes in rising order, beginning with NUL. The case built from it uses the same string
// as input and as expected text, so the reader must pass each of these bytes through unchanged.
std::string all_bytes_but_cr_and_ctrl_z() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != 13 && b != 26) bytes += static_cast<char>(b);
  }
  return bytes;
}

// LoneCarriageReturns shows that a carriage return is dropped anywhere, not only before a line
// feed. The literals with \x1a are split because a hex escape would swallow a following 'a' or 'c'
// as another digit, and NulKept passes a length because a plain literal would end at its NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextReaderCases,
    ::testing::Values(TextCase{"Empty", "", ""}, TextCase{"Plain", "abc", "abc"},
                      TextCase{"CrlfLines", "a\r\nb\r\n", "a\nb\n"},
                      TextCase{"OnlyCarriageReturns", "\r\r\r", ""},
                      TextCase{"LoneCarriageReturns", "\ra\rb\r", "ab"},
                      TextCase{"CtrlZEnds",
                               "ab\x1a"
                               "cd",
                               "ab"},
                      TextCase{"CtrlZFirst",
                               "\x1a"
                               "abc",
                               ""},
                      TextCase{"CarriageReturnAfterCtrlZ", "a\rb\x1a\rc", "ab"},
                      TextCase{"HighAndControlBytesKept", all_bytes_but_cr_and_ctrl_z(),
                               all_bytes_but_cr_and_ctrl_z()},
                      TextCase{"NulKept", std::string("a\0b", 3), std::string("a\0b", 3)}),
    name_of_case);

struct BlockCase {
  const char* name;
  std::size_t size;
  // Places of the carriage returns, counted from 0 and all below size; ctrl_z is a place of the
  // same kind, or npos for none.
  std::vector<std::size_t> crs;
  std::size_t ctrl_z;
};

class TextReaderAcrossBlocks : public ::testing::TestWithParam<BlockCase> {};

// The expected text is as_text of the very bytes written, so a case needs only places and no text
// of its own. Reads of 1000 bytes do not divide a block, so some of them meet its edge in the
// middle.
TEST_P(TextReaderAcrossBlocks, LosesNothingAtBlockBoundaries) {
  const BlockCase& c = GetParam();
  std::string bytes = letters_with(c.size, c.crs, c.ctrl_z);
  TempDir dir;
  write_bytes(dir / "in", bytes);
  TextReader by_next = open_or_fail(dir / "in");
  EXPECT_EQ(by_next.file_size(), c.size);
  EXPECT_EQ(read_all_with_next(by_next), as_text(bytes));
  TextReader by_read = open_or_fail(dir / "in");
  EXPECT_EQ(read_all_with_read(by_read, 1000), as_text(bytes));
  EXPECT_LE(by_read.bytes_consumed(), c.size);
  // Without a Ctrl-Z the reader has to go through the whole file, so the count is exact. With one
  // it may stop early, and how far it had read ahead by then is left open, up to the file's size.
  if (c.ctrl_z == std::string::npos) {
    EXPECT_EQ(by_read.bytes_consumed(), c.size);
  }
  // Bytes in memory read block for block as the file holding them.
  TextReader in_memory = TextReader::over_bytes(bytes);
  EXPECT_EQ(in_memory.file_size(), c.size);
  EXPECT_EQ(read_all_with_read(in_memory, 1000), as_text(bytes));
  EXPECT_EQ(in_memory.bytes_consumed(), by_read.bytes_consumed());
}

constexpr std::size_t kNone = std::string::npos;

// CrLastOfBlock puts its carriage return at 65535, the last byte of the first block, and
// CrFirstOfBlock at 65536, the first byte of the second. In CtrlZInThirdBlock the Ctrl-Z at 131077
// follows one carriage return, so 131076 bytes of text must come out.
INSTANTIATE_TEST_SUITE_P(
    Blocks, TextReaderAcrossBlocks,
    ::testing::Values(
        BlockCase{"ExactlyOneBlock", kBlock, {}, kNone},
        BlockCase{"CrLastOfBlock", 2 * kBlock, {kBlock - 1}, kNone},
        BlockCase{"CrFirstOfBlock", 2 * kBlock, {kBlock}, kNone},
        BlockCase{"CrsAroundBoundary", 3 * kBlock, {0, kBlock - 1, kBlock, kBlock + 1}, kNone},
        BlockCase{"CtrlZLastOfBlock", 2 * kBlock, {}, kBlock - 1},
        BlockCase{"CtrlZFirstOfBlock", 3 * kBlock, {kBlock - 1}, kBlock},
        BlockCase{"CtrlZInThirdBlock", 3 * kBlock + 7, {2 * kBlock + 3}, 2 * kBlock + 5}),
    name_of_case);

// Reads of a size the caller picks give blocks no larger, raw and as
// text, and the same text as whole blocks: the fuzzers' boundaries.
TEST(TextReader, OverBytesInReadsGivesBlocksOfAtMostTheReadSize) {
  // These are 3006 bytes: 3000 with six carriage returns among them, the Ctrl-Z and five letters
  // behind it, so the text is 2994 long. The returns at 6, 7 and 8 lie across the edge of the
  // first 7-byte read, and in reads of 2 the pair at 6 and 7 fills a read alone.
  const std::string bytes = letters_with(3000, {0, 6, 7, 8, 1000, 2999}, kNone) + "\x1a" + "after";
  for (std::size_t read_size :
       {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}, kBlock, kBlock + 1}) {
    SCOPED_TRACE(read_size);
    TextReader as_text_blocks = TextReader::over_bytes_in_reads(bytes, read_size);
    std::string text;
    // An empty block means the end, so a read that held nothing but carriage returns must be
    // passed over inside read_block. If it came back empty, this loop would stop early and the
    // text would be short.
    for (std::string_view block; !(block = as_text_blocks.read_block()).empty();) {
      EXPECT_LE(block.size(), std::min(read_size, kBlock));
      text += block;
    }
    EXPECT_EQ(text, as_text(bytes));
    TextReader raw_blocks = TextReader::over_bytes_in_reads(bytes, read_size);
    std::string raw;
    for (std::string_view block; !(block = raw_blocks.read_raw()).empty();) {
      // Raw blocks keep carriage returns and go on past the Ctrl-Z, so each is full except perhaps
      // the last. With reads of 7, 3006 bytes make 429 blocks of 7 and one of 3. Text blocks can
      // be shorter, which is why only their upper bound is checked above.
      EXPECT_EQ(block.size(), std::min({read_size, kBlock, bytes.size() - raw.size()}));
      raw += block;
    }
    EXPECT_EQ(raw, bytes);
  }
}

TEST(TextReader, BlocksOfNothingButCarriageReturnsAreSkipped) {
  // The first two blocks hold no text at all, yet the reader must not take that for the end. The
  // five bytes of "end\r\n" push the closing run of carriage returns over the next edge, into a
  // fourth block of five bytes.
  std::string bytes = std::string(2 * kBlock, '\r') + "end\r\n" + std::string(kBlock, '\r');
  TempDir dir;
  write_bytes(dir / "in", bytes);
  TextReader reader = open_or_fail(dir / "in");
  EXPECT_EQ(read_all_with_next(reader), "end\n");
  // All 196613 bytes count as consumed, although only four of them were delivered.
  EXPECT_EQ(reader.bytes_consumed(), bytes.size());
}

TEST(TextReader, ReadAndNextMixed) {
  // The three carriage returns lie before the Ctrl-Z at 131122, so 131119 bytes of text are
  // expected, and the last 49 letters must not appear.
  std::string bytes = letters_with(2 * kBlock + 100, {5, kBlock, kBlock + 1}, 2 * kBlock + 50);
  TempDir dir;
  write_bytes(dir / "in", bytes);
  TextReader reader = open_or_fail(dir / "in");
  std::string text;
  // Ten bytes short of a block, so that with the single bytes taken in between, the reads begin
  // and end at shifting distances from the block edges.
  std::vector<char> chunk(kBlock - 10);
  unsigned char c = 0;
  // Both calls must share one position in the text, or bytes would be repeated or lost at each
  // change. Either of them may be the one that meets the end.
  for (bool use_next = true;; use_next = !use_next) {
    if (use_next) {
      if (!reader.next(c)) break;
      text += static_cast<char>(c);
    } else {
      std::size_t n = reader.read(chunk);
      if (n == 0) break;
      text.append(chunk.data(), n);
    }
  }
  EXPECT_EQ(text, as_text(bytes));
}

TEST(TextReader, KeepsReadingAfterAMove) {
  TempDir dir;
  write_bytes(dir / "in", "abc");
  TextReader first = open_or_fail(dir / "in");
  unsigned char c = 0;
  // One byte is taken first so that the move happens in the middle of the text; the new reader
  // must carry on at "b" and not start again or find nothing.
  ASSERT_TRUE(first.next(c));
  TextReader second = std::move(first);
  EXPECT_EQ(read_all_with_next(second), "bc");
}

struct OpenFailure {
  const char* name;
  std::string path;  // inside a fresh folder; "" for the folder itself
  // Part of the system's error text that the message must contain, next to the path.
  const char* reason;
};

class TextReaderRefuses : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(TextReaderRefuses, WithAClearReason) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  // The path is kept just as written, with any closing slash, because the message must quote it in
  // that form.
  std::string path = dir / GetParam().path;
  Status why = Status::ok();
  EXPECT_FALSE(TextReader::open(path, &why).has_value());
  EXPECT_THAT(why.message(), HasSubstr(path));
  EXPECT_THAT(why.message(), HasSubstr(GetParam().reason));
  // The status is optional: without one the refusal is the same, only unexplained.
  EXPECT_FALSE(TextReader::open(path).has_value());
}

INSTANTIATE_TEST_SUITE_P(Paths, TextReaderRefuses,
                         ::testing::Values(OpenFailure{"Missing", "missing", "No such file"},
                                           OpenFailure{"Folder", "sub", "Is a directory"},
                                           OpenFailure{"FolderWithSlash", "sub/", "directory"},
                                           OpenFailure{"InMissingFolder", "no/file",
                                                       "No such file"}),
                         name_of_case);

// A FIFO with no writer yet waits for one (tests/files/waits_test.cc); a
// writer that comes and goes without writing leaves it empty.
TEST(TextReader, FifoWhoseWriterLeftWithoutWritingReadsAsEmpty) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Opening the read end returns here although no program writes yet. It has to come before the
  // writer, whose non-blocking open fails with ENXIO while the FIFO has no reader.
  TextReader reader = open_or_fail(dir / "fifo");
  EXPECT_EQ(reader.file_size(), 0u);
  const int writer = ::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ::close(writer);
  EXPECT_EQ(read_all_with_next(reader), "");
  EXPECT_FALSE(reader.failed());
}

TEST(TextReader, FifoDeliversWhatItsWriterWrote) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  TextReader reader = open_or_fail(dir / "fifo");
  int writer = ::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  // Four bytes fit in the pipe's buffer, so the write returns with nobody reading yet. They stay
  // there after the writer closes, and the reader gets them before it sees the end.
  ASSERT_EQ(::write(writer, "a\r\nb", 4), 4);
  ::close(writer);
  EXPECT_EQ(read_all_with_next(reader), "a\nb");
}

TEST(TextReader, DevNullIsEmpty) {
  TextReader reader = open_or_fail("/dev/null");
  EXPECT_EQ(read_all_with_read(reader, 16), "");
  EXPECT_FALSE(reader.failed());
  EXPECT_EQ(reader.file_size(), 0u);
}

TEST(TextReader, ReadErrorEndsTheTextAndIsTold) {
  // Reading a process's memory at address 0 fails with EIO.
  std::optional<TextReader> reader = TextReader::open("/proc/self/mem");
  if (!reader) GTEST_SKIP() << "no /proc/self/mem";
  unsigned char c = 0;
  EXPECT_FALSE(reader->next(c));
  EXPECT_TRUE(reader->failed());
  EXPECT_THAT(reader->error().message(), HasSubstr("/proc/self/mem"));
  // The failure lasts: later calls to next and read report the end again and do not try to deliver
  // more.
  EXPECT_FALSE(reader->next(c));
  std::vector<char> buffer(8);
  EXPECT_EQ(reader->read(buffer), 0u);
}

// ---------------------------------------------------------------- SafeWriter

// Runs with the umask a test wants and puts the old one back.
class WithUmask {
 public:
  // umask sets the new mask and returns the old one in the same call. The mask belongs to the
  // whole process, so it has to go back even when a failed ASSERT leaves the test early, which the
  // destructor sees to.
  explicit WithUmask(mode_t mask) : old_(::umask(mask)) {}
  ~WithUmask() { ::umask(old_); }
  // A copy would put the old mask back a second time, at a moment when another may be in force.
  WithUmask(const WithUmask&) = delete;
  WithUmask& operator=(const WithUmask&) = delete;

 private:
  mode_t old_;
};

SafeWriter create_or_fail(const std::string& path) {
  Status why = Status::ok();
  std::optional<SafeWriter> writer = SafeWriter::create(path, &why);
  EXPECT_TRUE(writer.has_value()) << why.message();
  return writer ? std::move(*writer) : *SafeWriter::create("/dev/null");
}

struct WriteTextCase {
  const char* name;
  std::string text;
  std::string bytes;
};

class WriteTextCases : public ::testing::TestWithParam<WriteTextCase> {};

TEST_P(WriteTextCases, WritesLineFeedsAsCrlfAndNothingMore) {
  TempDir dir;
  ASSERT_TRUE(save_text_file(dir / "out", GetParam().text).is_ok());
  EXPECT_EQ(read_bytes(dir / "out"), GetParam().bytes);
  // The output must be the folder's only entry, which shows that the temporary file became the
  // target or is gone.
  EXPECT_THAT(dir.names(), ElementsAre("out"));
}

// Only line feeds are changed. In CarriageReturnKept "a\r\n" becomes the four bytes "a\r\r\n",
// since the writer keeps a carriage return that the reader would drop. A Ctrl-Z is neither added
// nor removed.
INSTANTIATE_TEST_SUITE_P(
    Texts, WriteTextCases,
    ::testing::Values(WriteTextCase{"Empty", "", ""}, WriteTextCase{"NoLineFeed", "abc", "abc"},
                      WriteTextCase{"OneLineFeed", "\n", "\r\n"},
                      WriteTextCase{"Lines", "a\n\nb\n", "a\r\n\r\nb\r\n"},
                      WriteTextCase{"CarriageReturnKept", "a\r\n", "a\r\r\n"},
                      WriteTextCase{"CtrlZKept", "a\x1a", "a\x1a"},
                      WriteTextCase{"NulKept", std::string("\0\n", 2), std::string("\0\r\n", 3)}),
    name_of_case);

TEST(SafeWriter, LongTextsAndRawBytesCrossTheBufferWhole) {
  std::string text;
  std::string expected;
  for (std::size_t i = 0; i < 3 * kBlock; ++i) {
    // Line feeds stand at the multiples of 97 and nowhere else, because the value 10 is replaced
    // by 11 elsewhere. That makes 2027 of them in 196608 characters, so `expected` is 198635 bytes
    // long and the added bytes keep shifting the text against the buffer.
    char c = i % 97 == 0 ? '\n' : static_cast<char>(i % 256 == 10 ? 11 : i % 256);
    text += c;
    expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  // Line feeds alone, so if write changed them as write_text does, this part would double in size.
  std::string raw(2 * kBlock + 3, '\n');
  TempDir dir;
  SafeWriter writer = create_or_fail(dir / "out");
  EXPECT_TRUE(writer.write("head"));
  EXPECT_TRUE(writer.write_text(text));
  EXPECT_TRUE(writer.write(raw));
  // The first ten characters start with a line feed, the one at 0, and hold no other, so they
  // become the eleven bytes taken from `expected` below.
  EXPECT_TRUE(writer.write_text(std::string_view(text).substr(0, 10)));
  ASSERT_TRUE(writer.commit().is_ok());
  EXPECT_EQ(read_bytes(dir / "out"), "head" + expected + raw + expected.substr(0, 11));
  EXPECT_THAT(dir.names(), ElementsAre("out"));
}

TEST(SafeWriter, NewFileGetsThePlainCreateMode) {
  WithUmask mask(027);
  TempDir dir;
  ASSERT_TRUE(save_text_file(dir / "new", "x").is_ok());
  // A plain create asks for 0666, and the mask 027 takes away the group's write bit and all of the
  // others' bits, which leaves 0640. A temporary file's own 0600 must not show through.
  EXPECT_EQ(mode_of(dir / "new"), 0640u);
}

TEST(SafeWriter, ReplacingKeepsModeAndOwner) {
  TempDir dir;
  write_bytes(dir / "old", "old text");
  // A newly created file would not get execute bits from the usual 0666, so 0751 can only be there
  // if it was carried over from the old file.
  ASSERT_EQ(::chmod((dir / "old").c_str(), 0751), 0);
  bool root = ::geteuid() == 0;
  // Giving a file to another user takes root, so the owner and group are checked only then; the
  // mode is checked for everyone.
  if (root) {
    ASSERT_EQ(::chown((dir / "old").c_str(), 1234, 5678), 0);
  }
  ASSERT_TRUE(save_text_file(dir / "old", "new\n").is_ok());
  EXPECT_EQ(read_bytes(dir / "old"), "new\r\n");
  EXPECT_EQ(mode_of(dir / "old"), 0751u);
  if (root) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / "old").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
  EXPECT_THAT(dir.names(), ElementsAre("old"));
}

// Whether the folder's file system makes unnamed files, in the paths built.
bool offers_unnamed_files(const TempDir& dir) {
  // Tries it out by making one such file, which has no name and is gone once its descriptor is
  // closed.
  const int fd = platform::open_unnamed_file(dir.path().string());
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The temporary file is unnamed where the system offers that, and named
// (hidden, mode 0600, beside the target) where it does not.
class TemporaryFile : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Only the unnamed half is skipped where the file system cannot make such files; the named
    // half runs everywhere. Each test then starts with "f" holding "old".
    if (!named() && !offers_unnamed_files(dir_)) GTEST_SKIP() << "no unnamed files here";
    write_bytes(dir_ / "f", "old");
  }
  bool named() const { return GetParam(); }
  SafeWriter create(const std::string& path) {
    Status why = Status::ok();
    auto writer = SafeWriter::create(path, {.named_temporary = named()}, &why);
    EXPECT_TRUE(writer.has_value()) << why.message();
    return writer ? std::move(*writer) : *SafeWriter::create("/dev/null");
  }

  TempDir dir_;
};

TEST_P(TemporaryFile, OldFileStaysWholeUntilCommit) {
  SafeWriter writer = create(dir_ / "f");
  ASSERT_TRUE(writer.write(std::string(3 * kBlock, 'n')));
  EXPECT_EQ(read_bytes(dir_ / "f"), "old");
  std::vector<std::string> names = dir_.names();
  if (named()) {
    ASSERT_EQ(names.size(), 2u);
    // The temporary name begins with a dot and so comes before "f" in the list, which is why the
    // first entry is the one examined.
    EXPECT_THAT(names[0], ::testing::StartsWith(".f."));
    EXPECT_EQ(mode_of(dir_ / names[0]), 0600u);
  } else {
    EXPECT_THAT(names, ElementsAre("f"));
  }
  ASSERT_TRUE(writer.commit().is_ok());
  EXPECT_EQ(read_bytes(dir_ / "f"), std::string(3 * kBlock, 'n'));
  // After the commit the hidden name is gone and only the target is left, in both halves.
  EXPECT_THAT(dir_.names(), ElementsAre("f"));
}

// A run of many saves readies each as it is complete and flushes them
// together: each is still named only at its commit, and the folders it
// named are left to the caller.
TEST_P(TemporaryFile, AFlushedSaveIsNamedOnlyAtItsCommitAndLeavesItsFolderToTheCaller) {
  std::set<std::string> folders;
  FlushGroup group;
  std::vector<SafeWriter> writers;
  // "f" exists and "g" does not, so the group holds one save that replaces a file and one that
  // makes a new one.
  for (const char* name : {"f", "g"}) {
    Status why = Status::ok();
    auto writer = SafeWriter::create(
        dir_ / name, {.named_temporary = named(), .unsynced_folders = &folders}, &why);
    ASSERT_TRUE(writer.has_value()) << why.message();
    ASSERT_TRUE(writer->write(std::string(kBlock + 5, name[0])));
    ASSERT_TRUE(writer->ready_for(group));
    // The writer moves after it has joined the group, and the vector may move it again as it
    // grows, so its tie to the group must survive moves.
    writers.push_back(std::move(*writer));
  }
  ASSERT_TRUE(group.flush());
  // The flush puts the bytes on disk but names nothing: the old "f" is still read and "g" does not
  // exist yet.
  EXPECT_EQ(read_bytes(dir_ / "f"), "old");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "g"));
  for (SafeWriter& writer : writers) ASSERT_TRUE(writer.commit().is_ok());
  EXPECT_EQ(read_bytes(dir_ / "f"), std::string(kBlock + 5, 'f'));
  EXPECT_EQ(read_bytes(dir_ / "g"), std::string(kBlock + 5, 'g'));
  EXPECT_THAT(dir_.names(), ElementsAre("f", "g"));
  // Both saves name a file in the same folder, and the set keeps it once, with a closing slash.
  // One sync_folder call then serves both.
  EXPECT_EQ(folders, (std::set<std::string>{dir_.path().string() + "/"}));
  for (const std::string& folder : folders) sync_folder(folder);
}

// One flush serves every file that joined the group before it, and only
// those: a file that joins after it waits for the next.
TEST(FlushGroup, MarksTheFilesThatJoinedBeforeItsFlush) {
  TempDir dir;
  const int a = ::open((dir / "a").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const int b = ::open((dir / "b").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  FlushGroup group;
  // join hands back a flag that stays false until a flush covers the file. The caller shares it
  // and reads the outcome there, without asking the group.
  const std::shared_ptr<const bool> first = group.join(a);
  const std::shared_ptr<const bool> second = group.join(b);
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(*first);
  EXPECT_TRUE(group.flush());
  EXPECT_TRUE(*first && *second);
  // Joining the same descriptor again gives a new flag that starts false, so bytes written after a
  // flush are not taken for flushed.
  const std::shared_ptr<const bool> later = group.join(a);
  ASSERT_TRUE(later);
  EXPECT_FALSE(*later);
  EXPECT_TRUE(group.flush());
  EXPECT_TRUE(*later);
  ::close(a);
  ::close(b);
}

// A save readied for a flush that never comes is synced by its own commit.
TEST_P(TemporaryFile, AReadiedSaveWhoseFlushNeverCameIsSyncedAtItsCommit) {
  FlushGroup group;
  SafeWriter writer = create(dir_ / "g");
  ASSERT_TRUE(writer.write("new"));
  ASSERT_TRUE(writer.ready_for(group));
  // The group is never flushed, so its flag still says false; the commit has to succeed all the
  // same and must not count on the flush.
  ASSERT_TRUE(writer.commit().is_ok());
  EXPECT_EQ(read_bytes(dir_ / "g"), "new");
  EXPECT_THAT(dir_.names(), ElementsAre("f", "g"));
}

// A save that cannot be named by a rename is not readied: its commit
// copies over, as it would have.
TEST_P(TemporaryFile, ASaveThatMustCopyOverIsNotReadied) {
  // With a second link, a rename would give "f" a new file and leave "h" with the old bytes. The
  // save therefore has to write into the existing file, and reading "new" through "h" shows that
  // it did.
  fs::create_hard_link(dir_.path() / "f", dir_.path() / "h");
  FlushGroup group;
  SafeWriter writer = create(dir_ / "f");
  ASSERT_TRUE(writer.write("new"));
  EXPECT_FALSE(writer.ready_for(group));
  // Nothing joined this group, and flushing it still succeeds.
  EXPECT_TRUE(group.flush());
  ASSERT_TRUE(writer.commit().is_ok());
  EXPECT_EQ(read_bytes(dir_ / "h"), "new");
  EXPECT_THAT(dir_.names(), ElementsAre("f", "h"));
}

// What the handler of a crash does, since no destructor runs then: for a
// small save, and for one past its first MiB, whose writer's thread is
// under way.
TEST_P(TemporaryFile, IsGoneOnceTheRememberedFilesAreRemoved) {
  SafeWriter small = create(dir_ / "f");
  SafeWriter large = create(dir_ / "g");
  ASSERT_TRUE(small.write("new"));
  // 48 blocks of 64 KiB are 3 MiB. Both writers are still alive when the removal runs, so it is
  // the removal and not their destructors that clears the folder.
  for (int i = 0; i < 48; ++i) ASSERT_TRUE(large.write(std::string(kBlock, 'n')));
  signals::remove_remembered_files();
  EXPECT_THAT(dir_.names(), ElementsAre("f"));
  EXPECT_EQ(read_bytes(dir_ / "f"), "old");
}

// A run of saves holds up to a batch of named temporary files at once
// (the command line's -O writes 128 before it names them): the handler of
// a crash removes every one.
TEST(NamedTemporaries, OfAWholeBatchAreAllRemovedByACrash) {
  TempDir dir;
  // Keeps all the writers alive at once; if each were destroyed at the end of its turn, its
  // temporary file would be gone before the removal could be tested.
  std::vector<SafeWriter> writers;
  for (int i = 0; i < 128; ++i) {
    Status why = Status::ok();
    auto writer =
        SafeWriter::create(dir / ("new" + std::to_string(i)), {.named_temporary = true}, &why);
    ASSERT_TRUE(writer) << why.message();
    ASSERT_TRUE(writer->write("new"));
    writers.push_back(std::move(*writer));
  }
  // Counted first, so that the empty folder below proves a removal and not that the files were
  // never there.
  ASSERT_EQ(dir.names().size(), 128u);
  signals::remove_remembered_files();
  EXPECT_THAT(dir.names(), ElementsAre());
}

// The backup of the old bytes that a save over a file of two links keeps
// is a temporary file too, here for a save past its first MiB, whose
// writer's thread writes its later MiBs.
TEST_P(TemporaryFile, CopyingOverKeepsNoBackup) {
  fs::create_hard_link(dir_.path() / "f", dir_.path() / "g");
  SafeWriter writer = create(dir_ / "g");
  const std::string block(kBlock, 'n');
  for (int i = 0; i < 48; ++i) ASSERT_TRUE(writer.write(block));
  ASSERT_TRUE(writer.write("new"));
  ASSERT_TRUE(writer.commit().is_ok());
  // A plain comparison, so that a mismatch does not print both 3 MiB strings. The bytes are read
  // through "f" although "g" was saved, and the link count of 2 confirms that the two still are
  // one file.
  EXPECT_TRUE(read_bytes(dir_ / "f") == std::string(48 * kBlock, 'n') + "new");
  EXPECT_EQ(fs::hard_link_count(dir_.path() / "f"), 2u);
  EXPECT_THAT(dir_.names(), ElementsAre("f", "g"));
}

// A save of a few bytes over a large old file of two links keeps the old
// bytes in a backup file as well, and leaves no backup behind.
TEST_P(TemporaryFile, ASmallSaveOverALargeOldFileLeavesNoBackup) {
  write_bytes(dir_ / "f", std::string(5 * 1024 * 1024, 'o'));
  fs::create_hard_link(dir_.path() / "f", dir_.path() / "g");
  SafeWriter writer = create(dir_ / "g");
  ASSERT_TRUE(writer.write_text("new\n"));
  ASSERT_TRUE(writer.commit().is_ok());
  // The new text is five bytes and the old one 5 MiB, so equality also shows that the old tail was
  // cut off.
  EXPECT_EQ(read_bytes(dir_ / "f"), "new\r\n");
  EXPECT_THAT(dir_.names(), ElementsAre("f", "g"));
}

// When a file takes the target's name while a save that may replace none
// is made: before its commit, or before or after it is readied for a
// group's flush.
enum class Taken { before_commit, before_readied, after_readied };

struct TakenCase {
  const char* name;
  // Chooses where in save() the other program's "theirs" is written.
  Taken when;
};

class NameTakenSinceCreate : public ::testing::WithParamInterface<std::tuple<bool, TakenCase>>,
                             public ::testing::Test {
 protected:
  void SetUp() override {
    if (!named() && !offers_unnamed_files(dir_)) GTEST_SKIP() << "no unnamed files here";
  }
  bool named() const { return std::get<0>(GetParam()); }
  Taken when() const { return std::get<1>(GetParam()).when; }

  // Saves "new" into the folder's "g", which another program writes meanwhile.
  Status save(bool no_replace) {
    Status why = Status::ok();
    auto writer = SafeWriter::create(dir_ / "g",
                                     {.named_temporary = named(), .no_replace = no_replace}, &why);
    EXPECT_TRUE(writer.has_value()) << why.message();
    if (!writer) return why;
    EXPECT_TRUE(writer->write("new"));
    FlushGroup group;
    if (when() == Taken::before_readied) write_bytes(dir_ / "g", "theirs");
    // The result is not checked: whether the save joins the group or not, the commit has to decide
    // the same way.
    if (when() != Taken::before_commit) writer->ready_for(group);
    EXPECT_TRUE(group.flush());
    if (when() != Taken::before_readied) write_bytes(dir_ / "g", "theirs");
    return writer->commit();
  }

  TempDir dir_;
};

TEST_P(NameTakenSinceCreate, IsKeptWhenTheSaveMayReplaceNoFile) {
  const Status status = save(true);
  // The clash is reported as a failed replace of the target itself with EEXIST, not under the
  // temporary file's name, and the other program's bytes stay.
  EXPECT_EQ(status.action(), Action::replace);
  EXPECT_EQ(status.errno_value(), EEXIST);
  EXPECT_EQ(status.path(), dir_ / "g");
  EXPECT_EQ(read_bytes(dir_ / "g"), "theirs");
  EXPECT_THAT(dir_.names(), ElementsAre("g"));
}

TEST_P(NameTakenSinceCreate, IsReplacedOtherwise) {
  ASSERT_TRUE(save(false).is_ok());
  EXPECT_EQ(read_bytes(dir_ / "g"), "new");
  EXPECT_THAT(dir_.names(), ElementsAre("g"));
}

// Two kinds of temporary file times three moments make six tests, with names such as
// "NamedBeforeCommit". The parameter is a tuple, so it needs a naming function of its own.
INSTANTIATE_TEST_SUITE_P(
    NamedOrNot, NameTakenSinceCreate,
    ::testing::Combine(::testing::Values(false, true),
                       ::testing::Values(TakenCase{"BeforeCommit", Taken::before_commit},
                                         TakenCase{"BeforeReadied", Taken::before_readied},
                                         TakenCase{"AfterReadied", Taken::after_readied})),
    [](const auto& test) {
      return std::string(std::get<0>(test.param) ? "Named" : "Unnamed") +
             std::get<1>(test.param).name;
    });

// A save that may replace no file makes new ones as any save does, is
// refused at create by a file there already, and writes into a device.
TEST_P(TemporaryFile, ASaveThatMayReplaceNoFileMakesNewOnesOnly) {
  const WriteOptions options{.named_temporary = named(), .no_replace = true};
  ASSERT_TRUE(save_text_file(dir_ / "g", "new", options).is_ok());
  EXPECT_EQ(read_bytes(dir_ / "g"), "new");
  Status why = Status::ok();
  // The refusal comes at create, before any text is written, and carries the same action and errno
  // as a name taken later.
  EXPECT_FALSE(SafeWriter::create(dir_ / "f", options, &why).has_value());
  EXPECT_EQ(why.action(), Action::replace);
  EXPECT_EQ(why.errno_value(), EEXIST);
  EXPECT_EQ(read_bytes(dir_ / "f"), "old");
  EXPECT_THAT(dir_.names(), ElementsAre("f", "g"));
  // Writing into a device replaces no file, so the option does not stand in the way.
  EXPECT_TRUE(save_text_file("/dev/null", "x", options).is_ok());
}

// Runs each TEST_P of TemporaryFile twice, with false for an unnamed and true for a named
// temporary file.
INSTANTIATE_TEST_SUITE_P(NamedOrNot, TemporaryFile, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Named" : "Unnamed"; });

// A save killed in the middle, where nothing can remove a file, leaves
// nothing when its file has no name: one killed between writes, and one
// killed while it writes, past the size from which a thread of its own
// writes its bytes.
class KilledLargeSave : public ::testing::TestWithParam<bool> {};

TEST_P(KilledLargeSave, LeavesNothing) {
  const bool while_writing = GetParam();
  TempDir dir;
  if (!offers_unnamed_files(dir)) GTEST_SKIP() << "no unnamed files here";
  write_bytes(dir / "f", "old");
  int written[2];
  ASSERT_EQ(::pipe(written), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto writer = SafeWriter::create(dir / "f");
    // Between writes once, a block of 1 MiB. WhileWriting uses blocks of 33000 bytes, which fit no
    // power of two, and needs 96 of them to get past 3 MiB before it reports.
    const std::string block(while_writing ? 33000 : 16 * kBlock, 'n');
    for (std::size_t done = 0; done < 16 * kBlock * (while_writing ? 3 : 1); done += block.size()) {
      // _exit skips the destructors, so the child cannot remove the folder that the parent still
      // has to examine.
      if (!writer || !writer->write(block)) ::_exit(1);
    }
    // Tells the parent that enough has been written. From here the child goes on writing, or
    // waits, until it is killed.
    [[maybe_unused]] auto said = ::write(written[1], "w", 1);
    while (while_writing && writer->write(block)) {
    }
    ::pause();
    ::_exit(0);
  }
  ::close(written[1]);
  char said = 0;
  // The parent closed its own write end first, so a child that exits early makes this read return
  // 0 and not wait forever.
  EXPECT_EQ(::read(written[0], &said, 1), 1);  // fails if the child could not write
  ::close(written[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  // Once the child has been waited for, its descriptors are closed and an unnamed file has
  // vanished with them; looking sooner could race with that.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_THAT(dir.names(), ElementsAre("f"));
  EXPECT_EQ(read_bytes(dir / "f"), "old");
}

INSTANTIATE_TEST_SUITE_P(BetweenOrDuringWrites, KilledLargeSave, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "WhileWriting" : "Between"; });

TEST(SafeWriter, UncommittedWriterLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  write_bytes(dir / "f", "old");
  {
    // The inner scopes destroy the writers without a commit before the folder is examined, once
    // over an old file and once for a new name.
    SafeWriter writer = create_or_fail(dir / "f");
    ASSERT_TRUE(writer.write_text("new\n"));
  }
  {
    SafeWriter writer = create_or_fail(dir / "new");
    ASSERT_TRUE(writer.write_text("never\n"));
  }
  EXPECT_EQ(read_bytes(dir / "f"), "old");
  EXPECT_THAT(dir.names(), ElementsAre("f"));
}

TEST(SafeWriter, MovedWriterStillCommits) {
  TempDir dir;
  std::optional<SafeWriter> writer = SafeWriter::create(dir / "f");
  ASSERT_TRUE(writer.has_value());
  SafeWriter moved = std::move(*writer);
  // Destroying the moved-from writer must not disturb the temporary file, which now belongs to
  // `moved`.
  writer.reset();
  ASSERT_TRUE(moved.write("kept"));
  ASSERT_TRUE(moved.commit().is_ok());
  EXPECT_EQ(read_bytes(dir / "f"), "kept");
  EXPECT_THAT(dir.names(), ElementsAre("f"));
}

TEST(SafeWriter, OnlyTheFirstCommitCounts) {
  TempDir dir;
  SafeWriter writer = create_or_fail(dir / "f");
  ASSERT_TRUE(writer.write("one"));
  ASSERT_TRUE(writer.commit().is_ok());
  EXPECT_FALSE(writer.write("two"));
  // Even an empty text is refused after the commit, so the answer depends on the writer's state
  // and not on there being bytes to write.
  EXPECT_FALSE(writer.write_text(""));
  EXPECT_FALSE(writer.commit().is_ok());
  EXPECT_EQ(read_bytes(dir / "f"), "one");
  EXPECT_THAT(dir.names(), ElementsAre("f"));
}

struct CreateFailure {
  const char* name;
  std::string path;  // inside a folder holding "old" and the folder "sub"
  const char* reason;
};

class SafeWriterRefuses : public ::testing::TestWithParam<CreateFailure> {};

TEST_P(SafeWriterRefuses, AtCreateLeavingEverythingAsItWas) {
  TempDir dir;
  write_bytes(dir / "old", "old");
  fs::create_directory(dir.path() / "sub");
  write_bytes(dir / "sub/inner", "inner");
  // An empty path is passed on as it is, because joined to the folder it would name the folder and
  // test another refusal.
  std::string path = GetParam().path.empty() ? std::string() : dir / GetParam().path;
  Status why = Status::ok();
  EXPECT_FALSE(SafeWriter::create(path, &why).has_value());
  EXPECT_THAT(why.message(), HasSubstr(GetParam().reason));
  EXPECT_FALSE(save_text_file(path, "x").is_ok());
  EXPECT_THAT(dir.names(), ElementsAre("old", "sub"));
  EXPECT_EQ(read_bytes(dir / "old"), "old");
  EXPECT_EQ(read_bytes(dir / "sub/inner"), "inner");
  // The first entry of "sub" is its own file, so no temporary file was found there ahead of it.
  EXPECT_EQ(fs::directory_iterator(dir.path() / "sub")->path().filename(), "inner");
}

// A closing slash asks for a folder, so "missing/" is refused as one although nothing has that
// name.
INSTANTIATE_TEST_SUITE_P(
    Paths, SafeWriterRefuses,
    ::testing::Values(CreateFailure{"Folder", "sub", "Is a directory"},
                      CreateFailure{"FolderWithSlash", "sub/", "Is a directory"},
                      CreateFailure{"MissingWithSlash", "missing/", "Is a directory"},
                      CreateFailure{"InMissingFolder", "missing/f", "No such file"},
                      CreateFailure{"BelowAFile", "old/f", "Not a directory"},
                      CreateFailure{"EmptyName", "", "No such file"}),
    name_of_case);

TEST(SafeWriter, FullDeviceFailsTheCommitAndStaysADevice) {
  SafeWriter writer = create_or_fail("/dev/full");
  // Three bytes stay in the buffer, so the full device is first noticed when the commit writes
  // them out.
  writer.write_text("a\n");
  Status status = writer.commit();
  EXPECT_FALSE(status.is_ok());
  EXPECT_THAT(status.message(), HasSubstr("No space left"));
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  // Still a character device, so the save wrote into it and did not put a regular file in its
  // place.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(SafeWriter, FullDeviceFailsTheWritesOnceTheBufferIsFlushed) {
  SafeWriter writer = create_or_fail("/dev/full");
  // Two blocks are more than the buffer keeps back, so the device's error reaches this very call.
  // Later writes then fail too, and the commit still gives the first reason.
  EXPECT_FALSE(writer.write(std::string(2 * kBlock, 'x')));
  EXPECT_FALSE(writer.write("more"));
  EXPECT_THAT(writer.commit().message(), HasSubstr("No space left"));
}

TEST(SafeWriter, DevNullIsWrittenAndNotReplaced) {
  EXPECT_TRUE(save_text_file("/dev/null", std::string(3 * kBlock, '\n')).is_ok());
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A save must never put a file's text on a screen raw: a terminal, named
// however, is refused as a folder is, and nothing reaches it.
TEST(SafeWriter, ATerminalIsRefused) {
  int master = -1;
  int terminal = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &terminal, name, nullptr, nullptr), 0);
  TempDir dir;
  fs::create_symlink(name, dir.path() / "link");
  // A third way to the same terminal, through the process's own descriptor, besides its device
  // name and a symbolic link.
  const std::string by_descriptor = "/proc/self/fd/" + std::to_string(terminal);
  for (const std::string& path : {std::string(name), dir / "link", by_descriptor}) {
    Status why = Status::ok();
    EXPECT_FALSE(SafeWriter::create(path, &why).has_value()) << path;
    EXPECT_THAT(why.message(), HasSubstr(path + ": is a terminal"));
    EXPECT_FALSE(save_text_file(path,
                                "\x1b]0;title\x07\x1b"
                                "c")
                     .is_ok())
        << path;
  }
  // What is written to the terminal's side would be readable at the master. Both ends must still
  // be open here, as closing the terminal first would make poll report a hangup and not 0.
  pollfd shown{master, POLLIN, 0};
  EXPECT_EQ(::poll(&shown, 1, 0), 0) << "something reached the terminal";
  ::close(terminal);
  ::close(master);
}

TEST(SafeWriter, FifoWithoutReaderFailsAtCreate) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  Status why = Status::ok();
  EXPECT_FALSE(SafeWriter::create(dir / "fifo", &why).has_value());
  EXPECT_THAT(why.message(), HasSubstr("no program reads it"));
  EXPECT_THAT(dir.names(), ElementsAre("fifo"));
  // A refused FIFO stays one and is not replaced by a regular file.
  EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo"));
}

TEST(SafeWriter, FifoWithReaderIsWrittenDirectly) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The non-blocking open succeeds without a writer and gives the save the reader it needs. The
  // four bytes fit in the pipe, so the save finishes before anything is read.
  int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(save_text_file(dir / "fifo", "a\nb").is_ok());
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 4);
  EXPECT_EQ(std::string(got, 4), "a\r\nb");
  ::close(reader);
  EXPECT_THAT(dir.names(), ElementsAre("fifo"));
  EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo"));
}

TEST(SafeWriter, SymbolicLinksAreFollowedAndKept) {
  TempDir dir;
  fs::create_directory(dir.path() / "real");
  write_bytes(dir / "real/file", "old");
  // A relative link is resolved from the folder that holds it and not from the working directory,
  // so the save must do the same.
  fs::create_symlink("real/file", dir.path() / "link");           // relative
  fs::create_symlink(dir.path() / "link", dir.path() / "chain");  // absolute, to a link
  ASSERT_TRUE(save_text_file(dir / "link", "one\n").is_ok());
  EXPECT_EQ(read_bytes(dir / "real/file"), "one\r\n");
  ASSERT_TRUE(save_text_file(dir / "chain", "two").is_ok());
  EXPECT_EQ(read_bytes(dir / "real/file"), "two");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "chain"));
  EXPECT_THAT(dir.names(), ElementsAre("chain", "link", "real"));
  // The folder behind the links holds only the target, so no temporary file was left beside it
  // either.
  EXPECT_EQ(fs::directory_iterator(dir.path() / "real")->path().filename(), "file");
}

TEST(SafeWriter, DanglingLinkCreatesTheFileItNames) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  fs::create_symlink("sub/target", dir.path() / "link");
  ASSERT_TRUE(save_text_file(dir / "link", "made").is_ok());
  EXPECT_EQ(read_bytes(dir / "sub/target"), "made");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
  EXPECT_THAT(dir.names(), ElementsAre("link", "sub"));
}

// A save that only names new files finds the name taken by a link that
// leads nowhere, as gzip's exclusive create does: nothing is made where
// the link points.
TEST(SafeWriter, ADanglingLinkIsATakenNameToASaveThatReplacesNothing) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  fs::create_symlink("sub/target", dir.path() / "link");
  fs::create_symlink("link", dir.path() / "chain");
  for (const char* name : {"link", "chain"}) {
    Status why = Status::ok();
    EXPECT_FALSE(SafeWriter::create(dir / name, WriteOptions{.no_replace = true}, &why));
    EXPECT_EQ(why.action(), Action::replace) << name;
    EXPECT_EQ(why.errno_value(), EEXIST) << name;
    // The path is the name that was asked for, also for "chain", whose first step leads to another
    // link and only then to nothing.
    EXPECT_EQ(why.path(), dir / name);
  }
  EXPECT_TRUE(fs::is_empty(dir.path() / "sub"));
  EXPECT_THAT(dir.names(), ElementsAre("chain", "link", "sub"));
}

// Who owns a link in a folder, and the folder's kind.
struct PlantedLink {
  const char* name;
  // Permission bits including the sticky bit, so 01777 is sticky and writable by all.
  mode_t folder_mode;
  bool folder_of_other;
  bool link_of_other;
  bool followed;
};

void PrintTo(const PlantedLink& c, std::ostream* os) { *os << c.name; }

class LinkOfAnotherUser : public ::testing::TestWithParam<PlantedLink> {};

// The kernel's protected_symlinks rule, which a link the program follows
// itself would escape: in a folder sticky and writable by all, another
// user's link is followed only when that user owns the folder.
TEST_P(LinkOfAnotherUser, IsFollowedOnlyWhereTheKernelWouldFollowIt) {
  const PlantedLink& c = GetParam();
  const std::optional<uid_t> other = testing::spare_user();
  if (!other) GTEST_SKIP() << "only root can make another user's link";
  TempDir dir;
  write_bytes(dir / "victim", "old");
  const fs::path folder = dir.path() / "folder";
  fs::create_directory(folder);
  // The value -1 for the group leaves it unchanged; only the owner matters for the rule.
  ASSERT_EQ(::chown(folder.c_str(), c.folder_of_other ? *other : ::geteuid(), -1U), 0);
  ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
  testing::make_link_of(dir.path() / "victim", folder / "link",
                        c.link_of_other ? *other : ::geteuid());
  // A chain into it from a folder of the caller's is judged at that link.
  fs::create_symlink(folder / "link", dir.path() / "chain");
  for (const std::string& name : {(folder / "link").string(), dir / "chain"}) {
    const Status saved = save_text_file(name, "new");
    EXPECT_EQ(saved.is_ok(), c.followed) << name << ": " << saved.message();
    EXPECT_EQ(read_bytes(dir / "victim"), c.followed ? "new" : "old") << name;
    if (!c.followed) {
      // The refusal names the link that broke the rule, even when the save was asked to go through
      // "chain".
      EXPECT_EQ(saved.path(), folder / "link") << name;
      EXPECT_EQ(saved.reason(),
                "is a symbolic link another user made in a shared folder; not followed");
    }
    // Puts the old bytes back so that the second name is judged on its own and not on what the
    // first save left.
    write_bytes(dir / "victim", "old");
  }
  EXPECT_TRUE(fs::is_symlink(folder / "link"));
  EXPECT_THAT(testing::names_in(folder), ElementsAre("link"));
  EXPECT_THAT(dir.names(), ElementsAre("chain", "folder", "victim"));
}

// Only the first case meets all the conditions for a refusal. 0777 lacks the sticky bit and 01755
// lets only the owner write, so another user's link is followed in both; in the second and third
// cases the link's owner is the folder's owner or the caller.
INSTANTIATE_TEST_SUITE_P(
    Folders, LinkOfAnotherUser,
    ::testing::Values(PlantedLink{"InASharedFolder", 01777, false, true, false},
                      PlantedLink{"InASharedFolderOfThatUser", 01777, true, true, true},
                      PlantedLink{"OfTheCallerInAnotherUsersSharedFolder", 01777, true, false,
                                  true},
                      PlantedLink{"InAFolderWritableByAllButNotSticky", 0777, false, true, true},
                      PlantedLink{"InAStickyFolderOnlyItsOwnerWrites", 01755, false, true, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SafeWriter, LinkToAFolderOrALoopIsRefused) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  fs::create_directory_symlink("sub", dir.path() / "to_folder");
  // The two links name each other, so following them never arrives; the system's text for this
  // speaks of too many levels of symbolic links.
  fs::create_symlink("loop_b", dir.path() / "loop_a");
  fs::create_symlink("loop_a", dir.path() / "loop_b");
  Status why = Status::ok();
  EXPECT_FALSE(SafeWriter::create(dir / "to_folder", &why).has_value());
  EXPECT_THAT(why.message(), HasSubstr("Is a directory"));
  EXPECT_FALSE(SafeWriter::create(dir / "loop_a", &why).has_value());
  EXPECT_THAT(why.message(), HasSubstr("symbolic links"));
  EXPECT_THAT(dir.names(), ElementsAre("loop_a", "loop_b", "sub", "to_folder"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "sub"));
}

TEST(SafeWriter, SavesOverTheFileJustRead) {
  TempDir dir;
  write_bytes(dir / "f", "one\r\ntwo\r\n");
  std::string text;
  {
    // The scope closes the reader before the save. The text comes in without carriage returns and
    // each line feed gets one back on the way out, so the old lines end with a single pair and not
    // a doubled one.
    TextReader reader = open_or_fail(dir / "f");
    text = read_all_with_next(reader);
  }
  ASSERT_TRUE(save_text_file(dir / "f", text + "three\n").is_ok());
  EXPECT_EQ(read_bytes(dir / "f"), "one\r\ntwo\r\nthree\r\n");
  EXPECT_THAT(dir.names(), ElementsAre("f"));
}

// Exit codes of the child that saves under a file-size limit.
enum ChildOutcome {
  // The codes start at 10, which keeps them apart from the usual 0 and 1.
  kCommitFailedAsAWrite = 10,
  kCommitSucceeded = 11,
  kCreateFailed = 12,
  // The commit failed although every write before it had reported success.
  kNoWriteFailed = 13,
  kWriteAfterAFailure = 14,
  kCommitFailedOtherwise = 15,
};

struct LimitCase {
  const char* name;
  // Largest size in bytes that the child may give a file; `block` is the size of one write and
  // `size` the total to reach.
  rlim_t limit;
  std::size_t block;
  std::size_t size;
};
void PrintTo(const LimitCase& save, std::ostream* out) { *out << save.name; }

// Writes size bytes in blocks under the limit; fails the writes from one on
// and the commit as a write of the target that is too large.
ChildOutcome save_under_limit(const std::string& path, const LimitCase& save) {
  signals::install();  // as the program does: the limit fails a write
  // Lowers the soft and the hard limit, and an ordinary process cannot raise the hard one again,
  // so this runs in a child that exits afterwards. By then the signal handling must be in place,
  // since SIGXFSZ ends a process by default.
  rlimit limit{save.limit, save.limit};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::optional<SafeWriter> writer = SafeWriter::create(path);
  if (!writer) return kCreateFailed;
  bool failed = false;
  for (std::size_t done = 0; done < save.size; done += save.block) {
    const bool written = writer->write(std::string(save.block, 'x'));
    // Once a write has failed, every later one must fail as well, or the file would have a gap
    // that nobody was told of.
    if (failed && written) return kWriteAfterAFailure;
    failed = failed || !written;
  }
  const Status status = writer->commit();
  if (status.is_ok()) return kCommitSucceeded;
  if (!failed) return kNoWriteFailed;
  // The failure must name the target as given, not a temporary file, and carry EFBIG from the
  // write that met the limit.
  const bool as_a_write =
      status.action() == Action::write && status.path() == path && status.errno_value() == EFBIG;
  return as_a_write ? kCommitFailedAsAWrite : kCommitFailedOtherwise;
}

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

// Past its first MiB a save writes on a thread of its own: the failure
// there reaches the caller's next write and the commit just the same.
TEST_P(FileSizeLimit, FailsTheWritesAndTheCommitAndKeepsTheOldFile) {
  TempDir dir;
  write_bytes(dir / "f", "old");
  std::string path = dir / "f";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The outcome travels to the parent as the exit status, and _exit keeps the child from cleaning
  // up the parent's folder.
  if (child == 0) ::_exit(save_under_limit(path, GetParam()));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Without this check a child ended by a signal would be misread, as WEXITSTATUS has a meaning
  // only after a normal exit.
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kCommitFailedAsAWrite);
  EXPECT_EQ(read_bytes(dir / "f"), "old");
  EXPECT_THAT(dir.names(), ElementsAre("f"));
}

// SmallSave fails in its single write of 196608 bytes against a limit of 1000.
// LargeSaveOfLargeBlocks writes 3 MiB at a time, so its third block crosses the limit of 7 MiB and
// one byte. The two between them write 33000 bytes at a time and go on well past their limits.
INSTANTIATE_TEST_SUITE_P(
    Saves, FileSizeLimit,
    ::testing::Values(LimitCase{"SmallSave", 1000, 3 * kBlock, 3 * kBlock},
                      LimitCase{"LargeSaveLimitInsideAUnit", (3 << 20) + 5000, 33000, 8 << 20},
                      LimitCase{"LargeSaveLimitAtAUnit", 4 << 20, 33000, 8 << 20},
                      LimitCase{"LargeSaveOfLargeBlocks", (7 << 20) + 1, 3 << 20, 15 << 20}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Status, FromErrnoNamesWhatAndWhy) {
  Status status = Status::from_errno("cannot open x", ENOENT);
  EXPECT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), "cannot open x: No such file or directory");
  EXPECT_TRUE(Status::ok().is_ok());
}

TEST(Status, CarriesWhatFailedThePathAndTheErrno) {
  const Status status = Status::posix(Action::replace, "a b", EXDEV);
  EXPECT_FALSE(status.is_ok());
  EXPECT_EQ(status.action(), Action::replace);
  EXPECT_EQ(status.path(), "a b");
  EXPECT_EQ(status.errno_value(), EXDEV);
  EXPECT_EQ(status.reason(), std::strerror(EXDEV));
  EXPECT_EQ(status.message(), "cannot replace a b: " + std::string(std::strerror(EXDEV)));
  const Status refused = Status::refused(Action::write, "tty", "is a terminal");
  // A refusal that the program decides on itself has no system error behind it, so its errno is 0
  // and the reason is the text passed in.
  EXPECT_EQ(refused.errno_value(), 0);
  EXPECT_EQ(refused.message(), "cannot write tty: is a terminal");
}

TEST(Status, ReaderAndWriterSayWhatFailedOnWhichPath) {
  TempDir dir;
  Status why = Status::ok();
  EXPECT_FALSE(TextReader::open(dir / "missing", &why));
  EXPECT_EQ(why.action(), Action::open);
  EXPECT_EQ(why.path(), dir / "missing");
  EXPECT_EQ(why.errno_value(), ENOENT);
  EXPECT_FALSE(SafeWriter::create(dir / "no/such", &why));
  // The temporary file is made in the target's folder, so a missing folder shows up at that step,
  // under an action of its own; the path is still the target's.
  EXPECT_EQ(why.action(), Action::create_beside);
  EXPECT_EQ(why.path(), dir / "no/such");
  EXPECT_EQ(why.errno_value(), ENOENT);
}

}  // namespace
}  // namespace belz::files
