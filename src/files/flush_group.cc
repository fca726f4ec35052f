#include "files/flush_group.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "files/descriptors.h"
#include "platform/platform.h"
#include "signals/signals.h"

namespace belz::files {

FlushGroup::FlushGroup() : flushed_(std::make_shared<bool>(false)) {}

FlushGroup::~FlushGroup() { start_afresh(); }

std::shared_ptr<const bool> FlushGroup::join(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return nullptr;
  // Where a flush takes only its own file, each file is one of its own.
  const auto known =
      platform::flush_takes_file_system()
          ? std::ranges::find_if(
                systems_, [&](const FileSystem& system) { return system.device == st.st_dev; })
          : systems_.end();
  if (known != systems_.end()) return known->fd >= 0 ? flushed_ : nullptr;
  // A copy, so that the file system can still be flushed through it
  // whatever becomes of the writer's own descriptor; none for one that is
  // not flushed whole.
  const int copy = platform::can_flush_through(fd) ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  systems_.push_back({st.st_dev, copy});
  return copy >= 0 ? flushed_ : nullptr;
}

bool FlushGroup::flush() {
  bool all_flushed = signals::ending_signal() == 0;
  for (const FileSystem& system : systems_) {
    if (all_flushed && system.fd >= 0) all_flushed = platform::flush_through(system.fd);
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
