#include "files/flush_group.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "files/descriptors.h"
#include "signals/signals.h"

namespace belz::files {

FlushGroup::FlushGroup() : flushed_(std::make_shared<bool>(false)) {}

FlushGroup::~FlushGroup() { start_afresh(); }

std::shared_ptr<const bool> FlushGroup::join(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return nullptr;
  const bool known = std::ranges::any_of(
      systems_, [&](const FileSystem& system) { return system.device == st.st_dev; });
  if (!known) {
    // A copy, so that the file system can still be flushed through it
    // whatever becomes of the writer's own descriptor.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    systems_.push_back({st.st_dev, copy});
  }
  return flushed_;
}

bool FlushGroup::flush() {
  bool all_flushed = signals::ending_signal() == 0;
  for (const FileSystem& system : systems_) {
    if (all_flushed) all_flushed = ::syncfs(system.fd) == 0;
  }
  *flushed_ = all_flushed;
  start_afresh();
  return all_flushed;
}

void FlushGroup::start_afresh() {
  for (const FileSystem& system : systems_) detail::close_quietly(system.fd);
  systems_.clear();
  flushed_ = std::make_shared<bool>(false);
}

}  // namespace belz::files
