/*
 * Runs whole-file encryption and decryption over real files in a temporary directory and checks
 * the outcome, the counts and the bytes left on disk. The fixture chains three paths: encryption
 * reads the plain file and writes the pairs file, and decryption reads the pairs file and writes
 * the restored file. Tests can damage the pairs file between the two steps, because decryption
 * takes whatever it holds at that moment. The failure tests also look at the earlier output and
 * the directory listing, so that a leftover temporary file is noticed.
 */
#include "engine/large_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/run_plan.h"
#include "engine/stream.h"
#include "support/test_support.h"

namespace belz::engine {
namespace {

using belz::testing::read_bytes;
using belz::testing::TempDir;
using belz::testing::write_bytes;

// What a text file gives back after encryption and decryption: its text as
// read (carriage returns dropped, nothing from a Ctrl-Z on) written as text
// (every line feed as carriage return and line feed).
std::string restored_form(std::string_view file) {
  std::string text;
  // Without a Ctrl-Z, find() gives npos and substr() takes the whole file. For example
  // "a\rb\r\rc\n" becomes "abc\r\n": the lone carriage returns go, and the line feed gets a new
  // one.
  for (char c : file.substr(0, file.find('\x1a'))) {
    if (c == '\n') text += '\r';
    if (c != '\r') text += c;
  }
  return text;
}

// Bytes that look like nothing in particular, the same on every run.
std::string mixed_bytes(std::size_t size, bool with_ctrl_z) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    // The byte comes from bits 23 to 30 of the state, since the low bits of such a generator
    // repeat after short cycles. The multiplication wraps at 32 bits, which is well defined for
    // unsigned values.
    byte = static_cast<char>(state >> 23);
    // A Ctrl-Z would end the text early, so callers that need the full length have it replaced.
    // Carriage returns stay in, so the text as read can still be shorter than size.
    if (!with_ctrl_z && byte == '\x1a') byte = 'z';
  }
  return bytes;
}

std::string every_byte_but_ctrl_z() {
  std::string text;
  for (int c = 0; c < 256; ++c) {
    if (c != 26) text.push_back(static_cast<char>(c));
  }
  // The doubled text has 510 bytes and puts byte 255 directly before byte 0 in the middle.
  return text + text;
}

class LargeStream : public ::testing::Test {
 protected:
  StreamResult encrypt(std::string_view text, unsigned char key = 'k') {
    write_bytes(plain_, text);
    return encrypt_large_file(plain_, pairs_, key, progress_);
  }
  StreamResult decrypt(unsigned char key = 'k') {
    return decrypt_large_file(pairs_, restored_, key, progress_);
  }

  // The paths below are built from dir_, and members are initialized in the order of their
  // declaration, so dir_ must stay first.
  TempDir dir_;
  std::string plain_ = dir_ / "plain.txt";
  std::string pairs_ = dir_ / "pairs.enc";
  std::string restored_ = dir_ / "restored.txt";
  NoProgress progress_;
};

struct RoundTrip {
  const char* what;
  std::string text;
};

TEST_F(LargeStream, EncryptionThenDecryptionGivesTheTextBack) {
  // The length goes past 24000 characters, the limit of the small-file pair buffer, which must not
  // apply to this path.
  std::string lines;
  while (lines.size() < 30000) lines += "A line of the long text file, ended the DOS way.\r\n";
  const std::vector<RoundTrip> cases = {
      {"empty", ""},
      {"every byte value", every_byte_but_ctrl_z()},
      {"CRLF text", "first line\r\nsecond line\r\n\r\nlast"},
      {"lone carriage returns", "a\rb\r\rc\n"},
      {"Ctrl-Z ends the text", "kept\r\n\x1agone\r\n"},
      {"over 24000 characters", lines},
      {"several blocks", mixed_bytes(5 * kLargeBlock + 777, false)},
      {"Ctrl-Z in a later block", mixed_bytes(3 * kLargeBlock, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StreamResult encrypted = encrypt(c.text);
    ASSERT_EQ(encrypted.outcome, StreamOutcome::done);
    const std::string pairs = read_bytes(pairs_);
    // Each character kept becomes two bytes, and dropped carriage returns are not counted:
    // "a\rb\r\rc\n" has 4 characters and gives 8 bytes.
    EXPECT_EQ(pairs.size(), 2 * encrypted.characters);
    EXPECT_EQ(encrypted.bytes_written, pairs.size());
    EXPECT_TRUE(markers_valid(pairs));

    const StreamResult decrypted = decrypt();
    ASSERT_EQ(decrypted.outcome, StreamOutcome::done);
    EXPECT_EQ(decrypted.characters, encrypted.characters);
    const std::string restored = read_bytes(restored_);
    EXPECT_EQ(decrypted.bytes_written, restored.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, which run over
    // several blocks of arbitrary bytes.
    EXPECT_TRUE(restored == restored_form(c.text)) << "restored text differs";
  }
}

TEST_F(LargeStream, AnOddLastByteIsIgnored) {
  ASSERT_EQ(encrypt(mixed_bytes(2 * kLargeBlock, false)).outcome, StreamOutcome::done);
  const std::string pairs = read_bytes(pairs_);
  write_bytes(pairs_, pairs + "X");
  ASSERT_EQ(decrypt().outcome, StreamOutcome::done);
  const std::string with_odd_byte = read_bytes(restored_);
  write_bytes(pairs_, pairs);
  ASSERT_EQ(decrypt().outcome, StreamOutcome::done);
  EXPECT_TRUE(read_bytes(restored_) == with_odd_byte);
}

TEST_F(LargeStream, CarriageReturnsAddedToAnEncryptedFileAreDropped) {
  ASSERT_EQ(encrypt(mixed_bytes(3 * kLargeBlock, false)).outcome, StreamOutcome::done);
  ASSERT_EQ(decrypt().outcome, StreamOutcome::done);
  const std::string clean = read_bytes(restored_);
  std::string pairs = read_bytes(pairs_);
  // Each insertion shifts the rest by one, so the n-th one, counted from 0, falls before original
  // byte 1 + 4098n. That offset is odd, which puts each carriage return between a character and
  // its marker.
  for (std::size_t at = 1; at < pairs.size(); at += 4099) pairs.insert(at, "\r");
  write_bytes(pairs_, pairs + "\r\n");  // an editor's line end: the line feed is an odd byte
  ASSERT_EQ(decrypt().outcome, StreamOutcome::done);
  EXPECT_TRUE(read_bytes(restored_) == clean);
}

// Decryption checks as it writes into the temporary file, so a marker
// found bad at the very end still leaves nothing and the earlier file
// whole; into a device, which would keep what came first, the whole file is
// checked before anything is written.
TEST_F(LargeStream, ABadMarkerAnywhereRefusesTheFileAndWritesNothing) {
  ASSERT_EQ(encrypt(mixed_bytes(3 * kCheckedFirst / 2, false)).outcome, StreamOutcome::done);
  const std::string pairs = read_bytes(pairs_);
  // Dropped carriage returns make the pairs file a little shorter than three times kCheckedFirst.
  // This makes sure it still reaches well beyond that mark.
  ASSERT_GT(pairs.size(), 2 * kCheckedFirst);
  // Markers stand at odd offsets. The places chosen are the first pair, just after two blocks, the
  // last byte before kCheckedFirst, and the last byte of the file.
  for (std::size_t marker : {std::size_t{1}, 2 * kLargeBlock + 1,
                             static_cast<std::size_t>(kCheckedFirst) - 1, pairs.size() - 1}) {
    std::string bad = pairs;
    bad[marker] = 'e';
    write_bytes(pairs_, bad);
    write_bytes(restored_, "earlier");
    EXPECT_EQ(decrypt().outcome, StreamOutcome::not_encrypted) << "marker at " << marker;
    EXPECT_EQ(read_bytes(restored_), "earlier");
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"pairs.enc", "plain.txt", "restored.txt"}));
    // Writes to /dev/full fail for lack of space, so not_encrypted instead of write_failed shows
    // that the check came before the first write.
    EXPECT_EQ(decrypt_large_file(pairs_, "/dev/full", 'k', progress_).outcome,
              StreamOutcome::not_encrypted)
        << "marker at " << marker;
  }
}

TEST_F(LargeStream, ALateBadMarkerLeavesNothingInAFifo) {
  ASSERT_EQ(encrypt(mixed_bytes(3 * kCheckedFirst / 2, false)).outcome, StreamOutcome::done);
  std::string pairs = read_bytes(pairs_);
  pairs[pairs.size() - 1] = 'e';
  write_bytes(pairs_, pairs);
  // Opening a FIFO for writing waits until it has a reader, so the reader has to exist before
  // decryption starts.
  belz::testing::FifoReader fifo(dir_ / "fifo");
  EXPECT_FALSE(output_held_back(dir_ / "fifo"));
  EXPECT_EQ(decrypt_large_file(pairs_, dir_ / "fifo", 'k', progress_).outcome,
            StreamOutcome::not_encrypted);
  // The bad marker is the very last byte, so a run that wrote as it read would already have passed
  // on nearly all of the text.
  EXPECT_EQ(fifo.taken().size(), 0u);
}

// Only a regular file is read twice, for the check and for the run, and
// only where the output would keep what came before a bad marker.
TEST_F(LargeStream, AFileIsCheckedWholeFirstOnlyWhereItCanBeReadTwiceForAnOutputThatKeepsAll) {
  write_bytes(pairs_, "");
  EXPECT_TRUE(checks_whole_first(pairs_, false));
  EXPECT_FALSE(checks_whole_first(pairs_, true));
  EXPECT_FALSE(checks_whole_first("", false));
  EXPECT_FALSE(checks_whole_first("/dev/zero", false));
  EXPECT_FALSE(checks_whole_first(dir_ / "none", false));
}

TEST_F(LargeStream, OnlyADeviceThatKeepsTheTextIsWrittenAsItComes) {
  write_bytes(pairs_, "");
  EXPECT_TRUE(output_held_back(dir_ / "new"));
  EXPECT_TRUE(output_held_back(pairs_));
  EXPECT_TRUE(output_held_back("/dev/null"));
  EXPECT_FALSE(output_held_back("/dev/full"));
  EXPECT_FALSE(output_held_back("/dev/zero"));
}

TEST_F(LargeStream, AMissingInputIsAnOpenFailure) {
  EXPECT_EQ(encrypt_large_file(dir_ / "none", pairs_, 'k', progress_).outcome,
            StreamOutcome::open_failed);
  EXPECT_EQ(decrypt_large_file(dir_ / "none", restored_, 'k', progress_).outcome,
            StreamOutcome::open_failed);
  // Neither failed run may have created its output file.
  EXPECT_TRUE(dir_.names().empty());
}

TEST_F(LargeStream, AnOutputThatCannotBeWrittenLeavesNothingBehind) {
  std::filesystem::create_directory(dir_ / "folder");
  write_bytes(plain_, mixed_bytes(kLargeBlock, false));
  // The two targets fail in different ways: a directory cannot be replaced by a file, and
  // /dev/full refuses the data. The folder is also checked for a temporary file left inside it.
  for (const std::string& to : {dir_ / "folder", std::string("/dev/full")}) {
    EXPECT_EQ(encrypt_large_file(plain_, to, 'k', progress_).outcome, StreamOutcome::write_failed)
        << to;
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"folder", "plain.txt"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "folder"));
  }
}

// Cancels the run at the n-th block.
class CancelAt final : public StreamProgress {
 public:
  explicit CancelAt(int block) : left_(block) {}
  // Returning false stops the run. With 3 the counter goes to 2, 1 and 0, so the third call is the
  // first to refuse, and later calls would refuse as well.
  bool advance(std::uint64_t, std::uint64_t) override { return --left_ > 0; }

 private:
  int left_;
};

TEST_F(LargeStream, ACancelledRunLeavesTheEarlierFileAsItWas) {
  // Four blocks of input make sure that the third progress call comes before the run is finished.
  write_bytes(plain_, mixed_bytes(4 * kLargeBlock, false));
  write_bytes(pairs_, "earlier");
  CancelAt third(3);
  EXPECT_EQ(encrypt_large_file(plain_, pairs_, 'k', third).outcome, StreamOutcome::cancelled);
  EXPECT_EQ(read_bytes(pairs_), "earlier");
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"pairs.enc", "plain.txt"}));
}

// The progress of a run goes up to the size of the input.
class Recorder final : public StreamProgress {
 public:
  bool advance(std::uint64_t done, std::uint64_t total) override {
    done_.push_back(done);
    total_ = total;
    return true;
  }
  std::vector<std::uint64_t> done_;
  std::uint64_t total_ = 0;
};

TEST_F(LargeStream, ProgressCountsTheBytesOfTheInput) {
  // The 5 extra bytes leave a short last block, which the progress has to count too.
  const std::string text = mixed_bytes(3 * kLargeBlock + 5, false);
  write_bytes(plain_, text);
  Recorder recorder;
  ASSERT_EQ(encrypt_large_file(plain_, pairs_, 'k', recorder).outcome, StreamOutcome::done);
  EXPECT_EQ(recorder.total_, text.size());
  // Calling back() on an empty vector is undefined, so the test must stop here if no progress was
  // reported.
  ASSERT_FALSE(recorder.done_.empty());
  // Progress counts raw input bytes, including the carriage returns that never become characters,
  // so it ends at the file size and not at the character count.
  EXPECT_EQ(recorder.done_.back(), text.size());
  EXPECT_TRUE(std::is_sorted(recorder.done_.begin(), recorder.done_.end()));
}

}  // namespace
}  // namespace belz::engine
