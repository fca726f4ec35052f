// A small file system that is full: a tmpfs in a mount namespace of this
// process's own, so that nothing outside the test sees it, filled to its
// last block.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace belz::testing {

class FullDisk {
 public:
  // Mounts a tmpfs of the given size on a fresh folder. Nothing (with the
  // reason in *why) when no private mount namespace can be made here.
  static std::unique_ptr<FullDisk> mount(std::string* why, int kilobytes = 64);
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  ~FullDisk();  // unmounts

  // The path of a name on the file system.
  std::string operator/(std::string_view name) const { return folder_ / name; }
  const std::filesystem::path& path() const { return folder_.path(); }
  // Writes a file and then fills what is left of the file system with a
  // file of its own, ".filler". False when it could not.
  bool put_then_fill(std::string_view name, std::string_view bytes) const;
  // Fills the file system with ".filler" but for about `bytes` (whole
  // pages). False when it could not.
  bool fill_leaving(std::size_t bytes) const;
  // Every name on the file system, with its bytes, ".filler" included.
  std::vector<std::pair<std::string, std::string>> contents() const;

 private:
  FullDisk() = default;
  TempDir folder_;
  bool mounted_ = false;
};

}  // namespace belz::testing
