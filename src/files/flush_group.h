// Many new files made durable with one flush of each file system they are
// on, where a sync of each would wait for the disk once per file (git's
// core.fsyncMethod=batch is the model). The flush is syncfs, which writes
// out and waits for every dirty file of the file system, its metadata and
// the disk's own cache, on any file system: the sync of one file carries
// others only where a shared journal happens to (ext4, XFS), not on btrfs
// or a network file system. Where there is no syncfs (macOS, the BSDs),
// the flush syncs each file joined in turn.
#pragma once

#include <sys/types.h>

#include <memory>
#include <vector>

namespace belz::files {

class FlushGroup {
 public:
  FlushGroup();
  FlushGroup(const FlushGroup&) = delete;
  FlushGroup& operator=(const FlushGroup&) = delete;
  ~FlushGroup();

  // The file open on fd joins the group: the flag given becomes true once
  // a flush of the group has made it durable, and stays false when that
  // flush failed or never came. Null when its file system could not be
  // told or is not flushed whole by syncfs (FUSE but virtiofs): the file
  // is then to be synced alone.
  std::shared_ptr<const bool> join(int fd);

  // Flushes each file system joined and starts the group afresh. False,
  // with every flag left false, when a flush failed or an ending signal has
  // been noted: the files joined are then to be synced each alone, which
  // tells which of them failed.
  bool flush();

 private:
  struct FileSystem {
    dev_t device;
    int fd;  // a copy of the first joined descriptor on it; -1 for one
             // whose files are synced alone
  };
  void start_afresh();
  std::vector<FileSystem> systems_;
  std::shared_ptr<bool> flushed_;
};

}  // namespace belz::files
