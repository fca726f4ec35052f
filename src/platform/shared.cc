// What both paths of the platform room build alike.
#include <unistd.h>

#include "platform/platform.h"

namespace belz::platform {

Watch::~Watch() {
  if (joined_ >= 0) ::close(joined_);
}

// A name, not a call: Linux's /proc/self/fd/N is there whichever paths
// the program is built with.
std::span<const std::string_view> descriptor_folders() {
#ifdef __linux__
  static constexpr std::string_view kFolders[] = {"/dev/fd/", "/proc/self/fd/"};
#else
  static constexpr std::string_view kFolders[] = {"/dev/fd/"};
#endif
  return kFolders;
}

Watched Watch::watched() const { return list_; }

Flag::~Flag() {
  if (write_end_ >= 0 && write_end_ != read_end_) ::close(write_end_);
  if (read_end_ >= 0) ::close(read_end_);
}

}  // namespace belz::platform
