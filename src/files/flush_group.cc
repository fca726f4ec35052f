#include "files/flush_group.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>

#include "files/descriptors.h"
#include "signals/signals.h"

namespace belz::files {

FlushGroup::FlushGroup() : flushed_(std::make_shared<bool>(false)) {}

FlushGroup::~FlushGroup() { start_afresh(); }

namespace {

// A FUSE file system's syncfs reaches the program that serves it only for
// virtiofs, where its fsync always does: its files are synced each alone.
bool flushes_whole(int fd) {
  struct statfs system {};
  return ::fstatfs(fd, &system) == 0 && system.f_type != FUSE_SUPER_MAGIC;
}

}  // namespace

std::shared_ptr<const bool> FlushGroup::join(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return nullptr;
  const auto known = std::ranges::find_if(
      systems_, [&](const FileSystem& system) { return system.device == st.st_dev; });
  if (known != systems_.end()) return known->fd >= 0 ? flushed_ : nullptr;
  // A copy, so that the file system can still be flushed through it
  // whatever becomes of the writer's own descriptor; none for one that is
  // not flushed whole.
  const int copy = flushes_whole(fd) ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  systems_.push_back({st.st_dev, copy});
  return copy >= 0 ? flushed_ : nullptr;
}

bool FlushGroup::flush() {
  bool all_flushed = signals::ending_signal() == 0;
  for (const FileSystem& system : systems_) {
    if (all_flushed && system.fd >= 0) all_flushed = ::syncfs(system.fd) == 0;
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
