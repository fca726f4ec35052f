// Large files through the cipher: one pass over a file, a block at a time,
// in constant memory, with no console. Every face runs these jobs through
// one run plan (engine/run_plan.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"
#include "simd/simd.h"

namespace belz::engine {

// The size of the blocks in which the reader delivers a text, and so of the
// jobs' blocks; a larger block from the reader is taken whole all the same.
inline constexpr std::size_t kLargeBlock = files::kBlockSize;

// A job's output buffer, left unset and made as large as the first block
// needs: each block's output is written before it is read, and making and
// setting 128 KiB for each file of a few KB costs more than encrypting the
// file.
class OutputBuffer {
 public:
  OutputBuffer() = default;
  // Made at once, for work whose blocks are all that large.
  explicit OutputBuffer(std::size_t size) { room_for(size); }
  // Room for at least size bytes; what it held is dropped when it grows,
  // to twice its size at least, so that growing blocks grow it seldom.
  char* room_for(std::size_t size) {
    if (size > size_) {
      size_ = std::max(size, 2 * size_);
      bytes_ = std::make_unique_for_overwrite<char[]>(size_);
    }
    return bytes_.get();
  }

 private:
  std::size_t size_ = 0;
  std::unique_ptr<char[]> bytes_;
};

struct StreamResult;

// Told after every block how far a run has got.
class StreamProgress {
 public:
  virtual ~StreamProgress() = default;
  // done: bytes of the input file taken so far; total: its size when it was
  // opened, 0 when unknown (a device, a FIFO). False cancels the run.
  virtual bool advance(std::uint64_t done, std::uint64_t total) = 0;
  // What the output's writes may be left for when they wait; nothing unless
  // told.
  virtual files::GiveUp give_up() { return {}; }
  // Told once the output is complete, while it is synced to the disk.
  virtual void saving(std::uint64_t, std::uint64_t) {}
  // The options the output's file is opened with, such as how it waits
  // while another save holds that file; the defaults unless told.
  virtual files::WriteOptions save_options() { return {}; }
  // Told once a pass over the input is over (a check, or the run once its
  // output is committed), with how it ended.
  virtual void ended(const StreamResult&) {}
};

// Lets every run go to its end.
class NoProgress final : public StreamProgress {
 public:
  bool advance(std::uint64_t, std::uint64_t) override { return true; }
};

// Where a job's output goes, block by block: a file or a descriptor
// (engine/run_plan.h), or a stage that changes the bytes on their way to
// one.
class BlockSink {
 public:
  virtual ~BlockSink() = default;
  // Writes the bytes. False once a write has failed; commit() then tells
  // why.
  virtual bool write(std::string_view bytes) = 0;
  // True once a write was abandoned for an ending signal or a GiveUp.
  virtual bool abandoned() const { return false; }
  // Completes the output: a file takes the place of any earlier one of its
  // name, a descriptor gets what is buffered. ok, or the first failure.
  virtual files::Status commit() { return files::Status::ok(); }
  // Readies a complete file for a commit that only names it, once the
  // group's flush has made it durable (files::SafeWriter::ready_for); a
  // descriptor has nothing to ready. False when it is not readied so.
  virtual bool ready_for(files::FlushGroup& /*group*/) { return false; }
};

// A change made to each block of the input's raw bytes before a job reads
// them as text (the command line's UTF-8 input): carriage returns and the
// first Ctrl-Z are to be passed on as they stand, since the job applies the
// text convention after it.
class InputStage {
 public:
  virtual ~InputStage() = default;
  // Whether the stage checks the text convention of the whole input, and so
  // wants the reader to look for the bytes it would change as it reads
  // (files::TextReader::look_for_text_changes).
  virtual bool checks_text_changes() const { return false; }
  // The block as the job is to read it, valid until the next call; nullopt
  // at a fault, which ends the job as refused. text_change: where the reader
  // found the first byte the text convention would change in raw
  // (files::TextReader::raw_text_change), or TextReader::kNotLooked.
  virtual std::optional<std::string_view> form(std::string_view raw, std::size_t text_change) = 0;
  // Told at the end of the input; false when the input ended at a fault.
  virtual bool finish() = 0;
  // Whether the stage only checks the raw bytes: what it forms is what the
  // job's reading as text would make of them, so a job may encrypt the raw
  // bytes and tell the stage them (engine/range_jobs.h).
  virtual bool passes_text_as_is() const { return false; }
};

// One pass over an input file, a block at a time.
class BlockJob {
 public:
  explicit BlockJob(files::TextReader& reader) : reader_(reader) {}
  virtual ~BlockJob() = default;
  BlockJob(const BlockJob&) = delete;
  BlockJob& operator=(const BlockJob&) = delete;

  // Takes in and transforms the next block. False at the end of the input,
  // after a read error (read_failed) and at a block with a bad marker
  // (not_encrypted); output() is then empty.
  virtual bool next_block() = 0;
  // What the current block gives to the output file.
  std::string_view output() const { return output_; }
  // What View Output shows of the current block: its encrypted characters,
  // or its restored text with bare line feeds. The command shows as much of
  // its start as fits the screen.
  virtual std::string shown() const = 0;

  // The input, which tells why a read failed.
  const files::TextReader& reader() const { return reader_; }
  bool read_failed() const { return reader_.failed(); }
  // The input's wait was abandoned (an ending signal, or the reader's
  // GiveUp); read_failed() is then true as well.
  bool abandoned() const { return reader_.abandoned(); }
  bool not_encrypted() const { return not_encrypted_; }
  // Once not_encrypted(): the index of the first pair of the text whose
  // marker is neither "0" nor "d".
  std::uint64_t bad_pair() const { return bad_pair_; }
  // Once not_encrypted(): that marker's offset in the file as it is, from
  // 0, every carriage return before it counted.
  std::uint64_t bad_byte() const { return bad_byte_; }
  // The offset in the file of a Ctrl-Z that ended the text with more of the
  // file after it (encryption alone looks for one).
  std::optional<std::uint64_t> ctrl_z_at() const { return ctrl_z_at_; }
  // The job's input stage refused the input.
  bool refused() const { return refused_; }
  // Characters of text encrypted or restored, or pairs checked, so far.
  std::uint64_t characters() const { return characters_; }
  std::uint64_t bytes_read() const { return reader_.bytes_consumed(); }
  std::uint64_t input_size() const { return reader_.file_size(); }

 protected:
  files::TextReader& reader_;
  std::string_view output_;
  std::uint64_t characters_ = 0;
  std::uint64_t bad_pair_ = 0;
  std::uint64_t bad_byte_ = 0;
  std::optional<std::uint64_t> ctrl_z_at_;
  bool not_encrypted_ = false;
  bool refused_ = false;
};

// Text in, pairs out: each block of output is the pairs of the text of one
// block of the file, made in one pass over the bytes as read. The block
// loops use the given instruction set. A stage, when given, forms each raw
// block before it is read.
class EncryptJob final : public BlockJob {
 public:
  EncryptJob(files::TextReader& reader, unsigned char key, simd::Simd simd = simd::best_simd());
  EncryptJob(files::TextReader& reader, unsigned char key, InputStage* stage)
      : EncryptJob(reader, key) {
    stage_ = stage;
    if (stage_ != nullptr && stage_->checks_text_changes()) reader.look_for_text_changes();
  }
  bool next_block() override;
  std::string shown() const override;

 private:
  void note_ctrl_z(std::string_view read);
  unsigned char key_;
  simd::Simd simd_;
  InputStage* stage_ = nullptr;
  OutputBuffer pairs_;
};

// The complete pairs of an encrypted file, block by block, read in place
// from the reader's buffer. A block of odd length (carriage returns were
// dropped from it) leaves its last byte over for the front of the next.
class PairBlocks {
 public:
  // Reads the next block. False at the end of the input or on a read error.
  bool next(files::TextReader& reader);
  std::span<const char> pairs() const { return pairs_; }

 private:
  std::span<const char> pairs_;
  std::vector<char> joined_;  // a carried byte and the block behind it
  bool carried_ = false;
  char carry_ = 0;
};

// Pairs in: checks every marker, gives no output. An odd last byte is not a
// pair and is ignored. Each block is read as text and checked in one pass
// over the bytes as read. Told a length, the job ends (done) at the end of
// the block that reaches it: a look at the start of a file.
class CheckJob final : public BlockJob {
 public:
  explicit CheckJob(files::TextReader& reader, simd::Simd simd = simd::best_simd())
      : BlockJob(reader), simd_(simd) {}
  CheckJob(files::TextReader& reader, std::uint64_t length) : CheckJob(reader) { length_ = length; }
  bool next_block() override;
  std::string shown() const override { return {}; }

 private:
  // Checks the pairs of one raw block; false at a bad marker.
  bool check(std::string_view raw);
  bool check_text(std::string_view raw);

  simd::Simd simd_;
  std::uint64_t length_ = UINT64_MAX;
  bool carried_ = false;  // a pair's first byte ended the last block
  // The raw block being checked and where it starts in the file.
  std::string_view block_;
  std::uint64_t block_start_ = 0;
  std::vector<char> text_;
};

// How restored text ends its lines: as DOS text does, or with line feeds
// alone.
enum class LineEnds { dos, line_feed };

// Pairs in, text out with every line feed as carriage return and line feed
// (or alone, when told). A block with a bad marker ends the job and gives no
// output. An odd last byte is ignored.
class DecryptJob final : public BlockJob {
 public:
  DecryptJob(files::TextReader& reader, unsigned char key, simd::Simd simd = simd::best_simd());
  DecryptJob(files::TextReader& reader, unsigned char key, LineEnds ends)
      : DecryptJob(reader, key, simd::best_simd(), ends) {}
  DecryptJob(files::TextReader& reader, unsigned char key, simd::Simd simd, LineEnds ends)
      : DecryptJob(reader, key, simd) {
    ends_ = ends;
  }
  bool next_block() override;
  std::string shown() const override;

 private:
  // Each decrypts the pairs to the output; false at a bad marker.
  bool decrypt_to_lines(std::span<const char> pairs);
  bool decrypt_to_text(std::span<const char> pairs);

  unsigned char key_;
  simd::Simd simd_;
  LineEnds ends_ = LineEnds::dos;
  PairBlocks blocks_;
  std::vector<char> text_;
  std::size_t text_size_ = 0;
  OutputBuffer lines_;
};

enum class StreamOutcome {
  done,
  cancelled,
  open_failed,
  read_failed,
  write_failed,
  not_encrypted,
  refused,  // by the job's input stage
};

struct StreamResult {
  StreamOutcome outcome = StreamOutcome::done;
  std::uint64_t characters = 0;     // of text encrypted or restored
  std::uint64_t bytes_written = 0;  // to the output file
  std::uint64_t bytes_read = 0;     // of the input file, as the job's bytes_read()
  std::uint64_t input_size = 0;     // as the job's input_size()
  std::optional<std::uint64_t> ctrl_z_at = std::nullopt;  // as the job's ctrl_z_at()
};

// How a job that has stopped ended: cancelled when its input's wait was
// abandoned, read_failed, not_encrypted, refused, or done.
StreamOutcome outcome_at_end(const BlockJob& job);

// How much of an encrypted file is checked before the keys are asked: a
// file whose first MiB is not all pairs is plainly not encrypted.
inline constexpr std::uint64_t kCheckedFirst = 1 << 20;

}  // namespace belz::engine
