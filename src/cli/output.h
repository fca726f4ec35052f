// Where one run's output goes: a file, written safely, or a descriptor
// already open (standard output), written straight.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/status.h"
#include "files/writer.h"

namespace belz::cli {

class Output {
 public:
  virtual ~Output() = default;
  // False once a write has failed; commit() then tells why.
  virtual bool write(std::string_view bytes) = 0;
  // Completes the output: a file takes the place of any earlier one of its
  // name, a descriptor gets what is buffered. ok, or the first failure.
  virtual files::Status commit() = 0;
  // Readies a complete file for a commit that only names it, once the group's
  // flush has made it durable (files::SafeWriter::ready_for); a descriptor
  // has nothing to ready. False when it is not readied so.
  virtual bool ready_for(files::FlushGroup& /*group*/) { return false; }
};

// The descriptor a path names rather than a file: /dev/stdin, /dev/stdout,
// /dev/stderr, /dev/fd/N, and /proc/self/fd/N where the system has /proc
// (platform::descriptor_folders()). nullopt for any other path.
std::optional<int> descriptor_named(const std::string& path);
inline bool names_a_descriptor(const std::string& path) {
  return descriptor_named(path).has_value();
}

// Whether writing to path would replace a file that is there: a regular
// file (through its links), or a symbolic link that leads nowhere (the
// name is taken, as gzip's exclusive create finds it), but not a
// descriptor's path, a device or a FIFO, which are written straight, nor a
// name with nothing there yet.
bool replaces_a_file(const std::string& path);

// A file through the safe writer: an output destroyed before commit leaves
// nothing behind and any earlier file as it was. Null, with the reason in
// *why, when the file cannot be created.
std::unique_ptr<Output> file_output(const std::string& path, files::Status* why);
std::unique_ptr<Output> file_output(const std::string& path, files::Status* why,
                                    const files::WriteOptions& options);

// The program's descriptor fd, named by a path as -o gives it
// (/dev/stdout): written through a copy of it, so in the mode it was opened
// with (a ">>" appends) and never renamed over, as openssl and age write it.
// Null, with the reason in *why, when it is not open for writing or is a
// terminal, which is refused as a file's text must not reach a screen raw.
std::unique_ptr<Output> named_descriptor_output(int fd, const std::string& path,
                                                files::Status* why);

// The descriptor, which stays open; name stands for it in messages. What is
// written before a failure stays written.
std::unique_ptr<Output> descriptor_output(int fd, const std::string& name);

}  // namespace belz::cli
