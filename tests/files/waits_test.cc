// The waits of the file helpers: a FIFO that never delivers or never drains
// keeps a read or write waiting only until an ending signal arrives or the
// GiveUp says to leave, and a save is written behind without changing a
// byte of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/files.h"
#include "signals/signals.h"
#include "support/in_child.h"
#include "support/test_support.h"

namespace belz::files {
namespace {

using ::belz::testing::expect_in_child;
using ::belz::testing::fails;
using ::belz::testing::read_bytes;
using ::belz::testing::TempDir;
using ::belz::testing::write_bytes;

// A FIFO with a writer of the test's own that never writes (opened for
// reading and writing, so that it is there before the reader under test).
class SilentFifo {
 public:
  SilentFifo(const TempDir& dir, std::string_view bytes = "") : path_(dir / "fifo") {
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    end_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK);
    EXPECT_GE(end_, 0);
    if (!bytes.empty()) {
      EXPECT_EQ(::write(end_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
  }
  ~SilentFifo() { ::close(end_); }
  SilentFifo(const SilentFifo&) = delete;
  SilentFifo& operator=(const SilentFifo&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int end_ = -1;
};

// A descriptor that the test makes readable, and a question that takes one
// byte of it each time it is asked and answers from a list.
class Question {
 public:
  explicit Question(std::vector<bool> answers) : answers_(std::move(answers)) {
    EXPECT_EQ(::pipe(ends_), 0);
    for (std::size_t i = 0; i < answers_.size(); ++i) EXPECT_EQ(::write(ends_[1], "k", 1), 1);
  }
  ~Question() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  Question(const Question&) = delete;
  Question& operator=(const Question&) = delete;

  GiveUp give_up() {
    return {platform::Watched(ends_[0]), [this] {
              char byte;
              EXPECT_EQ(::read(ends_[0], &byte, 1), 1);
              return answers_.at(asked_++);
            }};
  }
  std::size_t asked() const { return asked_; }

 private:
  int ends_[2] = {-1, -1};
  std::vector<bool> answers_;
  std::size_t asked_ = 0;
};

TextReader open_or_fail(const std::string& path) {
  std::optional<TextReader> reader = TextReader::open(path);
  EXPECT_TRUE(reader.has_value()) << path;
  return std::move(*reader);
}

std::string read_all(TextReader& reader) {
  std::string text;
  for (std::string_view block = reader.read_block(); !block.empty(); block = reader.read_block()) {
    text += block;
  }
  return text;
}

TEST(ReadWait, AsksEachTimeTheWatchedDescriptorIsReadyUntilToldToGiveUp) {
  TempDir dir;
  SilentFifo fifo(dir);
  Question question({false, false, true});
  TextReader reader = open_or_fail(fifo.path());
  reader.give_up_when(question.give_up());
  EXPECT_EQ(read_all(reader), "");
  EXPECT_EQ(question.asked(), 3u);
  EXPECT_TRUE(reader.abandoned());
  EXPECT_TRUE(reader.failed());
}

TEST(ReadWait, WhatTheFifoHoldsIsReadBeforeAnyQuestion) {
  TempDir dir;
  SilentFifo fifo(dir, "a\r\nb");
  Question question({true});
  TextReader reader = open_or_fail(fifo.path());
  reader.give_up_when(question.give_up());
  EXPECT_EQ(reader.read_block(), "a\nb");
  EXPECT_EQ(question.asked(), 0u);
  EXPECT_EQ(reader.read_block(), "");
  EXPECT_EQ(question.asked(), 1u);
  EXPECT_TRUE(reader.abandoned());
}

TEST(ReadWait, AFifoWithNoWriterYetAsksUntilToldToGiveUp) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  Question question({false, true});
  TextReader reader = open_or_fail(dir / "fifo");
  reader.give_up_when(question.give_up());
  EXPECT_EQ(read_all(reader), "");
  EXPECT_EQ(question.asked(), 2u);
  EXPECT_TRUE(reader.abandoned());
  EXPECT_TRUE(reader.failed());
}

TEST(ReadWait, ARegularFileIsNeverAsked) {
  TempDir dir;
  write_bytes(dir / "text", "plain");
  Question question({true});
  TextReader reader = open_or_fail(dir / "text");
  reader.give_up_when(question.give_up());
  EXPECT_EQ(read_all(reader), "plain");
  EXPECT_EQ(question.asked(), 0u);
  EXPECT_FALSE(reader.failed());
}

// A FIFO with a reader of the test's own that never reads.
class FullFifo {
 public:
  explicit FullFifo(const TempDir& dir) : path_(dir / "fifo") {
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    end_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(end_, 0);
  }
  ~FullFifo() { ::close(end_); }
  FullFifo(const FullFifo&) = delete;
  FullFifo& operator=(const FullFifo&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int end_ = -1;
};

const std::string kMoreThanAFifoHolds(1 << 20, 'a');

TEST(WriteWait, AFullFifoIsLeftWhenTheQuestionSaysSo) {
  TempDir dir;
  FullFifo fifo(dir);
  Question question({false, true});
  std::optional<SafeWriter> writer = SafeWriter::create(fifo.path());
  ASSERT_TRUE(writer);
  writer->give_up_when(question.give_up());
  EXPECT_FALSE(writer->write(kMoreThanAFifoHolds));
  EXPECT_EQ(question.asked(), 2u);
  EXPECT_TRUE(writer->abandoned());
  EXPECT_FALSE(writer->commit().is_ok());
}

// --- The first writer of a FIFO ----------------------------------------------
//
// The reader takes what the FIFO's one writer gives, whenever it comes, as
// cat does. Each case runs in a child, whose watchdog ends a reader that
// would wait for ever.

// Opens the FIFO for writing once the calling thread is blocked in poll,
// writes the bytes and closes it: the writer comes during the reader's
// wait, not before it.
class WriterWhenWaiting {
 public:
  WriterWhenWaiting(std::string path, std::string bytes)
      : thread_([path = std::move(path), bytes = std::move(bytes),
                 waiter = static_cast<pid_t>(::gettid())] {
          while (!::belz::testing::blocked_in_poll(waiter)) std::this_thread::yield();
          const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
          if (fd < 0) return;
          EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
          ::close(fd);
        }) {}
  ~WriterWhenWaiting() { thread_.join(); }
  WriterWhenWaiting(const WriterWhenWaiting&) = delete;
  WriterWhenWaiting& operator=(const WriterWhenWaiting&) = delete;

 private:
  std::thread thread_;
};

// When the writer comes: there before the reader's open, after the open but
// before the first read, or while the first read waits.
enum class WriterComes { before_open, after_open, during_wait };

struct WriterCase {
  const char* name;
  WriterComes comes;
  const char* bytes;
  const char* text;
};
void PrintTo(const WriterCase& writer, std::ostream* out) { *out << writer.name; }

class FirstWriter : public ::testing::TestWithParam<WriterCase> {};

// Writes the bytes into the writer's end and closes it.
bool write_and_close(int fd, std::string_view bytes) {
  const bool written =
      fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return written;
}

TEST_P(FirstWriter, GivesTheReaderWhatItWrote) {
  expect_in_child([c = GetParam()] {
    TempDir dir;
    const std::string path = dir / "fifo";
    if (fails(::mkfifo(path.c_str(), 0600) != 0, "made")) return false;
    // Read and write: the writer's open needs no reader.
    int early = c.comes == WriterComes::before_open ? ::open(path.c_str(), O_RDWR) : -1;
    std::optional<TextReader> reader = TextReader::open(path);
    if (fails(!reader, "opened")) return false;
    if (c.comes == WriterComes::after_open) early = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (c.comes != WriterComes::during_wait && fails(!write_and_close(early, c.bytes), "written"))
      return false;
    std::string text;
    {
      std::optional<WriterWhenWaiting> late;
      if (c.comes == WriterComes::during_wait) late.emplace(path, c.bytes);
      text = read_all(*reader);
    }
    return !fails(text != c.text, "the writer's text") && !fails(reader->failed(), "not failed");
  });
}

INSTANTIATE_TEST_SUITE_P(
    Writers, FirstWriter,
    ::testing::Values(WriterCase{"BeforeTheOpen", WriterComes::before_open, "a\r\nb", "a\nb"},
                      WriterCase{"BeforeTheOpenWritingNothing", WriterComes::before_open, "", ""},
                      WriterCase{"AfterTheOpen", WriterComes::after_open, "a\r\nb", "a\nb"},
                      WriterCase{"AfterTheOpenWritingNothing", WriterComes::after_open, "", ""},
                      WriterCase{"DuringTheWait", WriterComes::during_wait, "late\r\nwriter",
                                 "late\nwriter"},
                      WriterCase{"DuringTheWaitWritingNothing", WriterComes::during_wait, "", ""}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Ending signals ---------------------------------------------------------
//
// A noted ending signal stays noted for the life of the process, so each of
// these runs in a child process of its own.

// Sends SIGTERM to the process once the calling thread is blocked in poll:
// the signal comes during the wait, not before it.
class TermWhenWaiting {
 public:
  TermWhenWaiting()
      : thread_([waiter = static_cast<pid_t>(::gettid())] {
          while (!::belz::testing::blocked_in_poll(waiter)) std::this_thread::yield();
          ::kill(::getpid(), SIGTERM);
        }) {}
  ~TermWhenWaiting() { thread_.join(); }
  TermWhenWaiting(const TermWhenWaiting&) = delete;
  TermWhenWaiting& operator=(const TermWhenWaiting&) = delete;

 private:
  std::thread thread_;
};

struct ReadFirstCase {
  const char* name;
  bool fifo;
};
void PrintTo(const ReadFirstCase& input, std::ostream* out) { *out << input.name; }

class EndingBeforeARead : public ::testing::TestWithParam<ReadFirstCase> {};

// Checked before each call: even a read that would not wait fails.
TEST_P(EndingBeforeARead, FailsItThoughThereIsTextToRead) {
  expect_in_child([fifo_input = GetParam().fifo] {
    TempDir dir;
    std::optional<SilentFifo> fifo;
    if (fifo_input) {
      fifo.emplace(dir, "text");
    } else {
      write_bytes(dir / "text", "text");
    }
    TextReader reader = open_or_fail(fifo_input ? fifo->path() : dir / "text");
    std::raise(SIGTERM);
    return !fails(signals::ending_signal() != SIGTERM, "SIGTERM noted") &&
           !fails(!read_all(reader).empty(), "nothing read") &&
           !fails(!reader.abandoned(), "abandoned") && !fails(!reader.failed(), "failed");
  });
}

INSTANTIATE_TEST_SUITE_P(Inputs, EndingBeforeARead,
                         ::testing::Values(ReadFirstCase{"RegularFile", false},
                                           ReadFirstCase{"Fifo", true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(EndingDuringAWait, AbandonsTheReadOfASilentFifo) {
  expect_in_child([] {
    TempDir dir;
    SilentFifo fifo(dir);
    TextReader reader = open_or_fail(fifo.path());
    {
      TermWhenWaiting term;
      if (fails(!read_all(reader).empty(), "nothing read")) return false;
    }
    return !fails(!reader.abandoned(), "abandoned");
  });
}

TEST(EndingDuringAWait, AbandonsTheWaitForAFifosFirstWriter) {
  expect_in_child([] {
    TempDir dir;
    if (fails(::mkfifo((dir / "fifo").c_str(), 0600) != 0, "made")) return false;
    TextReader reader = open_or_fail(dir / "fifo");
    {
      TermWhenWaiting term;
      if (fails(!read_all(reader).empty(), "nothing read")) return false;
    }
    return !fails(!reader.abandoned(), "abandoned") && !fails(!reader.failed(), "failed");
  });
}

TEST(EndingDuringAWait, AbandonsTheWriteToAFullFifo) {
  expect_in_child([] {
    TempDir dir;
    FullFifo fifo(dir);
    std::optional<SafeWriter> writer = SafeWriter::create(fifo.path());
    if (fails(!writer, "created")) return false;
    {
      TermWhenWaiting term;
      if (fails(writer->write(kMoreThanAFifoHolds), "write fails")) return false;
    }
    return !fails(!writer->abandoned(), "abandoned") &&
           !fails(writer->commit().is_ok(), "commit fails");
  });
}

TEST(EndingBeforeCommit, LeavesTheEarlierFileAndNoTemporaryFile) {
  expect_in_child([] {
    TempDir dir;
    write_bytes(dir / "out", "earlier");
    std::optional<SafeWriter> writer = SafeWriter::create(dir / "out");
    if (fails(!writer || !writer->write("new bytes"), "written")) return false;
    std::raise(SIGTERM);
    return !fails(writer->commit().is_ok(), "commit fails") &&
           !fails(!writer->abandoned(), "abandoned") &&
           !fails(read_bytes(dir / "out") != "earlier", "earlier file kept") &&
           !fails(dir.names() != std::vector<std::string>{"out"}, "no temporary file");
  });
}

// Past its first MiB a save writes on a thread of its own, which blocks
// every signal: the signal reaches the caller's thread, whose next writes
// fail within a MiB, and nothing is named.
TEST(EndingDuringALargeSave, AbandonsItWithinAMegabyteAndLeavesTheEarlierFile) {
  expect_in_child([] {
    TempDir dir;
    write_bytes(dir / "out", "earlier");
    std::optional<SafeWriter> writer = SafeWriter::create(dir / "out");
    const std::string block(33000, 'n');
    for (std::size_t done = 0; done < (5u << 20); done += block.size()) {
      if (fails(!writer || !writer->write(block), "written")) return false;
    }
    ::kill(::getpid(), SIGTERM);
    std::size_t after = 0;
    while (after <= (1u << 20) && writer->write(block)) after += block.size();
    return !fails(after > (1u << 20), "a write fails within a MiB") &&
           !fails(!writer->abandoned(), "abandoned") &&
           !fails(writer->commit().is_ok(), "commit fails") &&
           !fails(read_bytes(dir / "out") != "earlier", "earlier file kept") &&
           !fails(dir.names() != std::vector<std::string>{"out"}, "no temporary file");
  });
}

// A file of two links is copied over, not renamed over: its old bytes are
// kept in a backup file, and the copy acts on an ending signal as the
// rename does, after a small save as after one past its first MiB, whose
// last MiBs went out from the writer's thread.
struct CopyOverCase {
  const char* name;
  std::size_t blocks;  // of 64 KiB
};
void PrintTo(const CopyOverCase& save, std::ostream* out) { *out << save.name; }

class EndingBeforeACopyOver : public ::testing::TestWithParam<CopyOverCase> {};

TEST_P(EndingBeforeACopyOver, LeavesTheLinkedFileAsItWas) {
  expect_in_child([blocks = GetParam().blocks] {
    TempDir dir;
    write_bytes(dir / "out", "earlier");
    if (fails(::link((dir / "out").c_str(), (dir / "link").c_str()) != 0, "linked")) return false;
    std::optional<SafeWriter> writer = SafeWriter::create(dir / "out");
    // Whole pages, and whole MiBs past the first: nothing is left in the
    // buffer at commit, whose copy then meets the signal.
    const std::string block(64 * 1024, 'n');
    for (std::size_t i = 0; i < blocks; ++i) {
      if (fails(!writer || !writer->write(block), "written")) return false;
    }
    std::raise(SIGTERM);
    return !fails(writer->commit().is_ok(), "commit fails") &&
           !fails(!writer->abandoned(), "abandoned") &&
           !fails(read_bytes(dir / "out") != "earlier", "earlier bytes kept") &&
           !fails(dir.names() != std::vector<std::string>{"link", "out"}, "no other file");
  });
}

INSTANTIATE_TEST_SUITE_P(Saves, EndingBeforeACopyOver,
                         ::testing::Values(CopyOverCase{"SmallSave", 1},
                                           CopyOverCase{"LargeSave", 48}),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Writing behind ----------------------------------------------------------

// Bytes of every value in pieces of awkward sizes, across several windows
// of write-behind, come back as they went.
TEST(WriteBehind, ASaveOfManyMegabytesIsByteForByteWhatWasWritten) {
  TempDir dir;
  std::mt19937 random(11);
  std::string bytes(41 * 1024 * 1024 + 12345, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  std::optional<SafeWriter> writer = SafeWriter::create(dir / "out");
  ASSERT_TRUE(writer);
  const std::vector<std::size_t> sizes = {1, 4095, 65536, 65537, 3 << 20, 9 << 20, 777};
  std::size_t at = 0;
  for (std::size_t i = 0; at < bytes.size(); ++i) {
    const std::size_t size = std::min(sizes[i % sizes.size()], bytes.size() - at);
    ASSERT_TRUE(writer->write(std::string_view(bytes).substr(at, size)));
    at += size;
  }
  ASSERT_TRUE(writer->commit().is_ok());
  EXPECT_TRUE(read_bytes(dir / "out") == bytes);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out"});
}

TEST(WriteBehind, TextOfManyMegabytesGetsEveryLineEnd) {
  TempDir dir;
  std::string text;
  while (text.size() < (20u << 20)) text += "a line of text\n" + std::to_string(text.size()) + "\n";
  ASSERT_TRUE(save_text_file(dir / "out", text).is_ok());
  std::string expected;
  for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(read_bytes(dir / "out") == expected);
}

}  // namespace
}  // namespace belz::files
