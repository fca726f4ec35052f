// What the reader and the writer share about file descriptors; private to
// the files room.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

#include "files/reader.h"

namespace belz::files::detail {

using files::kBlockSize;

inline void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

// Clears O_NONBLOCK, which only served to open a FIFO without waiting for
// its other end.
inline bool make_blocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace belz::files::detail
