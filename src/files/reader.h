// Reading a file as DOS text: every carriage return (13) dropped, wherever
// it stands, and the text ended at the first Ctrl-Z (26), which is not
// delivered, nor is anything after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/give_up.h"
#include "files/status.h"

namespace belz::files {

// The reader reads and the writers write in blocks of this size; the
// cipher's jobs work in the blocks the reader delivers.
inline constexpr std::size_t kBlockSize = 64 * 1024;

// A buffer of one block, left unset and made when first used: its bytes are
// always written before they are read, and making and setting 64 KiB for
// each file of a few KB costs more than reading the file.
class Block {
 public:
  // A buffer of fewer bytes, for a source that never gives more at once.
  explicit Block(std::size_t size = kBlockSize) : size_(size) {}
  char* data() {
    if (!bytes_) bytes_ = std::make_unique_for_overwrite<char[]>(size_);
    return bytes_.get();
  }
  std::size_t size() const { return size_; }
  char& operator[](std::size_t at) { return data()[at]; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
};

// Reads one file as text, in blocks, whatever its size. A read that would
// wait for a FIFO or a device waits beside the ending signal and the
// GiveUp given: an ending signal (noted before the read or during its wait)
// or a GiveUp that says so abandons the read, which then fails at once.
class TextReader {
 public:
  // What open() takes: any file but a folder, or only a regular file, which
  // alone gives the same bytes when it is read a second time (a FIFO or a
  // device would not).
  enum class Accept { any_file, regular_file };
  // How a regular file of more than one block is read: ahead of the
  // caller, by a thread that keeps the next blocks ready while the caller
  // works on one, or (`never`, as every other file) only when the caller
  // asks. The bytes, the errors and the blocks delivered are the same.
  enum class Ahead { when_large, never };

  // Opens a file for reading. Fails (nullopt, with the reason in *why when
  // given) for a missing file, a folder, a file that cannot be opened, and
  // with Accept::regular_file for anything but a regular file.
  static std::optional<TextReader> open(const std::string& path, Status* why = nullptr,
                                        Accept accept = Accept::any_file,
                                        Ahead ahead = Ahead::when_large);
  // Reads an already open descriptor (standard input, say), which the reader
  // then owns and closes; name stands for it in messages. Fails like open
  // for a folder or a descriptor that cannot be examined (and as open does
  // with Accept::regular_file), closing it. Never reads ahead.
  static std::optional<TextReader> adopt(int fd, const std::string& name, Status* why = nullptr,
                                         Accept accept = Accept::any_file);

  // A reader over bytes held in memory, which reads them exactly as it would
  // read a regular file holding them (its size is theirs) and never fails:
  // for tests and fuzzers that encrypt to memory, change a byte or cut the
  // bytes short, without a file.
  static TextReader over_bytes(std::string bytes, Ahead ahead = Ahead::when_large);
  // The same over bytes whose read fails with errno `error` at byte
  // `fails_at`, as a file fails at a bad sector: the read that reaches it
  // gives the bytes before it, the next one fails. For tests.
  static TextReader over_failing_bytes(std::string bytes, std::size_t fails_at, int error,
                                       Ahead ahead);
  // The same over bytes whose every read gives at most read_size (1 to
  // kBlockSize) of them, as a pipe's reads give fewer bytes than asked: the
  // blocks delivered end where the caller chooses, with no file of a
  // block's size to make them. Never reads ahead. For fuzzers.
  static TextReader over_bytes_in_reads(std::string bytes, std::size_t read_size);

  TextReader(TextReader&&) noexcept;
  TextReader& operator=(TextReader&&) noexcept;
  ~TextReader();  // closes the file

  // The next character of the text. False at the end of the text (end of
  // file or Ctrl-Z) or after a read error, which failed() then tells.
  bool next(unsigned char& c) {
    if (cur_ == end_ && !refill()) return false;
    c = static_cast<unsigned char>(*cur_++);
    return true;
  }
  // Up to out.size() characters of the text, fewer only at its end; 0 at
  // its end or on a read error. May be mixed freely with next().
  std::size_t read(std::span<char> out);
  // The same, but not past the end of the block the reader holds (the next
  // block is read once that one is used up): every character given stays
  // one that file_offset_of can place.
  std::size_t read_some(std::span<char> out);
  // The file's own offset, from 0, of the character at text_offset (counted
  // from 0 over the text that next(), read(), read_some() and read_block()
  // gave): the carriage returns dropped before it counted in. Exact for a
  // character of the block the reader holds; for any other, text_offset
  // itself.
  std::uint64_t file_offset_of(std::uint64_t text_offset) const;
  // What read() would deliver next, up to the end of the reader's current
  // block, as a view into the reader's own buffer instead of a copy: for
  // callers that stream a large file. Valid until the next read of any kind.
  // Empty at the end of the text or on a read error.
  std::string_view read_block();
  // The next bytes of the file as they are, carriage returns and Ctrl-Z
  // included, as a view into the reader's own buffer: for a caller that
  // applies the text convention itself in one pass with its own work, and
  // calls end_text() where it meets a Ctrl-Z. What is left of the current
  // block when next() or read() took part of it (text, which has neither
  // byte), else the next block of the file. Valid until the next read of
  // any kind. Empty at the end of the file, after end_text() or a Ctrl-Z
  // that another read met, and on a read error.
  std::string_view read_raw();
  // Ends the text where the caller of read_raw() met a Ctrl-Z: every later
  // read gives nothing.
  void end_text();
  // For a caller that checks the text convention of a whole input:
  // from now on the reader looks for the first byte of each raw block that
  // find_text_change (files/text_scan.h) would find, where it can do so at
  // no cost to the caller, on the thread that reads a large file ahead
  // while it has time to spare.
  void look_for_text_changes();
  // Where find_text_change stands in what the last read_raw() gave, when
  // the reader looked; kNotLooked when it did not, and the caller looks.
  std::size_t raw_text_change() const;
  static constexpr std::size_t kNotLooked = static_cast<std::size_t>(-1);
  // For a caller that reads a large regular file in ranges, on several
  // threads at once, with pread: the descriptor of a regular file of more
  // than one block that this reader opened by name and has read nothing of
  // yet; -1 for any other reader. The caller then tells the reader what it
  // took (took_range) and reads nothing else through it, unless it hands
  // the rest back (read_on_from).
  int range_descriptor() const;
  // Tells the reader that the caller took the file's bytes up to `through`,
  // and then met a read that failed with `error` (0 when none): what
  // bytes_consumed(), failed() and error() tell. False, the read then
  // abandoned (abandoned() and failed()), once an ending signal has been
  // noted, as a read of the reader's own would be.
  bool took_range(std::uint64_t through, int error);
  // The reader reads on from the file's byte `offset`, every byte before it
  // taken: for a caller reading ranges that leaves the rest to the reader.
  void read_on_from(std::uint64_t offset);
  // True once a read of the file failed part way (EIO and the like): the
  // text then ended early. Why, in words, is error().
  bool failed() const;
  const Status& error() const;
  // What a read that has to wait may be left for, from now on.
  void give_up_when(GiveUp give_up);
  // True once a read was abandoned for an ending signal or the GiveUp;
  // failed() is then true as well.
  bool abandoned() const;
  // Bytes taken from the file so far and the file's size when opened (0 for
  // a device or a FIFO): what a progress bar needs.
  std::uint64_t bytes_consumed() const;
  std::uint64_t file_size() const;

 private:
  struct State;
  explicit TextReader(std::unique_ptr<State> state);
  static std::optional<TextReader> from_descriptor(int fd, const std::string& path, Status* why,
                                                   Accept accept, Ahead ahead);
  // Reads the next block of text; false at the end of the text. Kept apart
  // from next() so that next() stays small enough to inline, with no
  // address of the caller's character escaping into a call.
  bool refill();

  std::unique_ptr<State> state_;
  // The text of the current block not yet delivered, inside state_'s buffer.
  const char* cur_ = nullptr;
  const char* end_ = nullptr;
};

}  // namespace belz::files
