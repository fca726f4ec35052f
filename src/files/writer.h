// Writing a file safely: a save completes whole or leaves the earlier file
// as it was. Text is written with each line feed as carriage return and
// line feed, and nothing added at the end.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/give_up.h"
#include "files/status.h"

namespace belz::files {

// Writes one file so that nothing is ever lost: the bytes go into a new
// temporary file in the target's folder (mode 0600 while written), which on
// commit is synced, given the old file's mode and owner and renamed over the
// target, and the folder is synced. Until then, and on any failure, an
// earlier file of that name stays untouched, and a writer that is destroyed
// uncommitted removes its temporary file. A target that exists and is not a
// regular file (a device such as /dev/null, a FIFO) is written to directly.
// A symbolic link is followed: the file it points to is replaced, the link
// kept. A file-size limit makes a write fail; it does not end the program
// (the first writer makes the program ignore SIGXFSZ and SIGPIPE).
//
// A write that would wait for a FIFO or a device waits beside the ending
// signal and the GiveUp given; an ending signal (noted before a write, in
// its wait or during the sync of commit) or a GiveUp that says so abandons
// the save, which then fails at once. A temporary file is written behind:
// its data goes to the disk as the save runs, a few MiB behind the last
// write, so that commit's sync is short.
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

  // What a write that has to wait may be left for, from now on.
  void give_up_when(GiveUp give_up);
  // True once a write or the sync was abandoned for an ending signal or the
  // GiveUp; the save has then failed.
  bool abandoned() const;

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
