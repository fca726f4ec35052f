// A file in memory behind a path that the file helpers can open, rewritten
// for every input of a fuzz target.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "fuzz_check.h"

class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("fuzz", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {
    BELZ_FUZZ_CHECK(fd_ >= 0);
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Gives the file these bytes; the path to open it by.
  const std::string& fill(std::string_view bytes) {
    BELZ_FUZZ_CHECK(ftruncate(fd_, 0) == 0);
    BELZ_FUZZ_CHECK(pwrite(fd_, bytes.data(), bytes.size(), 0) ==
                    static_cast<ssize_t>(bytes.size()));
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

// What the text convention delivers of the bytes: carriage returns dropped,
// the text ended at the first Ctrl-Z.
inline std::string as_text(std::string_view bytes) {
  std::string text(bytes.size(), '\0');
  std::size_t size = 0;
  for (char c : bytes) {
    if (c == 26) break;
    if (c != 13) text[size++] = c;
  }
  text.resize(size);
  return text;
}
