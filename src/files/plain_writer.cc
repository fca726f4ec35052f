#include "files/plain_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/descriptors.h"
#include "signals/signals.h"

namespace belz::files {
namespace {

constexpr int kPipeSize = 1024 * 1024;

}  // namespace

PlainWriter::PlainWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
  buffer_.reserve(detail::kBlockSize);
  // A pipe of 1 MiB rather than 64 KiB lets the writer and the reader at
  // the other end each run for longer before they wait for one another.
  // Best effort: the system may refuse, and a file is no pipe.
  (void)::fcntl(fd_, F_SETPIPE_SZ, kPipeSize);
}

bool PlainWriter::write_all(const char* data, std::size_t size) {
  // An ending signal stops the write: the program ends, and must not wait
  // for the other end.
  const signals::Written put = signals::write_all(fd_, {data, size});
  if (put.done == size) return true;
  error_ = Status::posix(Action::write, name_, put.error != 0 ? put.error : EIO);
  return false;
}

bool PlainWriter::write(std::string_view bytes) {
  if (!error_.is_ok()) return false;
  // A whole block with nothing buffered goes out as it is, uncopied.
  if (buffer_.empty() && bytes.size() >= detail::kBlockSize) {
    return write_all(bytes.data(), bytes.size());
  }
  if (buffer_.size() + bytes.size() <= detail::kBlockSize) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return true;
  }
  if (!flush().is_ok()) return false;
  if (bytes.size() >= detail::kBlockSize) return write_all(bytes.data(), bytes.size());
  buffer_.assign(bytes.begin(), bytes.end());
  return true;
}

Status PlainWriter::flush() {
  if (error_.is_ok() && !buffer_.empty()) {
    write_all(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  return error_;
}

}  // namespace belz::files
