// Files behind small helpers: reading as DOS text, and writing safely.
//
// The text convention: reading drops every carriage return (13), wherever it
// stands, and ends at the first Ctrl-Z (26), which is not delivered, nor is
// anything after it. Writing text turns every line feed (10) into carriage
// return and line feed and adds nothing at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace belz::files {

// The outcome of a file operation: ok, or what went wrong, in words.
class [[nodiscard]] Status {
 public:
  static Status ok() { return Status(""); }
  // "what: strerror(errno_value)".
  static Status from_errno(std::string_view what, int errno_value);
  static Status failure(std::string message) { return Status(std::move(message)); }

  bool is_ok() const { return message_.empty(); }
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : message_(std::move(message)) {}
  std::string message_;
};

// Reads one file as text, in blocks, whatever its size. A read that a
// signal interrupts (a FIFO or device waiting for its other end when a
// signal asks the program to end) fails like any read error.
class TextReader {
 public:
  // Opens a file for reading. Fails (nullopt, with the reason in *why when
  // given) for a missing file, a folder, or a file that cannot be opened.
  static std::optional<TextReader> open(const std::string& path, Status* why = nullptr);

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
  // What read() would deliver next, up to the end of the reader's current
  // block, as a view into the reader's own buffer instead of a copy: for
  // callers that stream a large file. Valid until the next read of any kind.
  // Empty at the end of the text or on a read error.
  std::string_view read_block();
  // True once a read of the file failed part way (EIO and the like): the
  // text then ended early. Why, in words, is error().
  bool failed() const;
  const Status& error() const;
  // Bytes taken from the file so far and the file's size when opened (0 for
  // a device or a FIFO): what a progress bar needs.
  std::uint64_t bytes_consumed() const;
  std::uint64_t file_size() const;

 private:
  struct State;
  explicit TextReader(std::unique_ptr<State> state);
  // Reads the next block of text; false at the end of the text. Kept apart
  // from next() so that next() stays small enough to inline, with no
  // address of the caller's character escaping into a call.
  bool refill();

  std::unique_ptr<State> state_;
  // The text of the current block not yet delivered, inside state_'s buffer.
  const char* cur_ = nullptr;
  const char* end_ = nullptr;
};

// Writes one file so that nothing is ever lost: the bytes go into a new
// temporary file in the target's folder (mode 0600 while written), which on
// commit is synced, given the old file's mode and owner and renamed over the
// target, and the folder is synced. Until then, and on any failure, an
// earlier file of that name stays untouched, and a writer that is destroyed
// uncommitted removes its temporary file. A target that exists and is not a
// regular file (a device such as /dev/null, a FIFO) is written to directly.
// A symbolic link is followed: the file it points to is replaced, the link
// kept. A file-size limit makes a write fail; it does not end the program
// (the first writer makes the program ignore SIGXFSZ and SIGPIPE). A write
// that a signal interrupts fails as well.
class SafeWriter {
 public:
  // Fails (nullopt, with the reason in *why when given) when the target is a
  // folder, names a folder that does not exist, is an existing file this
  // user may not write, is a FIFO no program reads, or the temporary file
  // cannot be created; nothing is then created or changed.
  static std::optional<SafeWriter> create(const std::string& path, Status* why = nullptr);

  SafeWriter(SafeWriter&&) noexcept;
  SafeWriter& operator=(SafeWriter&&) noexcept;
  ~SafeWriter();

  // Writes the bytes as they are. False once any write has failed; later
  // writes then do nothing and commit reports the failure.
  bool write(std::string_view bytes);
  // Writes text: each line feed as carriage return and line feed.
  bool write_text(std::string_view text);
  // Completes the file as described above. Any failure leaves the earlier
  // file untouched and no temporary file behind. Only the first call does
  // anything; later calls and writes fail.
  Status commit();

 private:
  struct State;
  explicit SafeWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// A whole small save in one call: SafeWriter, write_text, commit.
Status save_text_file(const std::string& path, std::string_view text);

}  // namespace belz::files
