// Writing straight into a descriptor that is already open, such as standard
// output: no temporary file and no rename, since a pipe or a terminal cannot
// be replaced. What a failed run has written there stays written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/status.h"

namespace belz::files {

class PlainWriter {
 public:
  // Writes to fd, which stays open and the caller's; name stands for it in
  // messages.
  PlainWriter(int fd, std::string name);
  PlainWriter(const PlainWriter&) = delete;
  PlainWriter& operator=(const PlainWriter&) = delete;

  // Buffers the bytes and writes whole blocks. False once any write has
  // failed (a reader gone away, a full disk, a signal); later writes then
  // do nothing.
  bool write(std::string_view bytes);
  // Writes what is buffered. ok when every byte was written, else the
  // first failure.
  Status flush();

 private:
  bool write_all(const char* data, std::size_t size);

  int fd_;
  std::string name_;
  std::vector<char> buffer_;
  Status error_ = Status::ok();
};

}  // namespace belz::files
