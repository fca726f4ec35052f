// Where one run's output goes: a file, written safely, or a descriptor
// already open (standard output), written straight.
#pragma once

#include <memory>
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
};

// A path that names an open descriptor rather than a file: /dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N.
bool names_a_descriptor(const std::string& path);

// Whether writing to path would replace a file that is there: a regular
// file (through its links), but not a descriptor's path, a device or a
// FIFO, which are written straight, nor a name with nothing there yet.
bool replaces_a_file(const std::string& path);

// A file through the safe writer: an output destroyed before commit leaves
// nothing behind and any earlier file as it was. Null, with the reason in
// *why, when the file cannot be created.
std::unique_ptr<Output> file_output(const std::string& path, files::Status* why);
std::unique_ptr<Output> file_output(const std::string& path, files::Status* why,
                                    const files::WriteOptions& options);

// The descriptor, which stays open; name stands for it in messages. What is
// written before a failure stays written.
std::unique_ptr<Output> descriptor_output(int fd, const std::string& name);

}  // namespace belz::cli
