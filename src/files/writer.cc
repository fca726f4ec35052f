#include "files/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "files/attributes.h"
#include "files/descriptors.h"
#include "files/links.h"
#include "files/save_record.h"
#include "files/target_lock.h"
#include "files/temporaries.h"
#include "files/waiting.h"
#include "files/write_thread.h"
#include "signals/signals.h"

namespace belz::files {
namespace {

using detail::base_of;
using detail::close_quietly;
using detail::folder_of;
using detail::kBlockSize;
using detail::kWriteBehindWindow;
using detail::open_temporary;
using detail::resolve_links;
using detail::Resolved;
using detail::TempName;

// Bytes from this many on go from the caller's memory to the file without a
// copy into the buffer, but in a save that writes on a thread of its own
// (below), which writes only its own buffers.
constexpr std::size_t kStraightThrough = 32 * 1024;
// Every write but the last ends at a multiple of this from the start of the
// file: the page of the cache and the block of the file systems in use, so
// that no page or block is written in parts.
constexpr std::size_t kWriteUnit = 4096;
static_assert(kBlockSize % kWriteUnit == 0);
// A save that has written this much is large: its buffer grows to one
// large unit, and every write but the last ends at a multiple of that
// instead. The cache keeps a file's pages in folios of up to some MiB, and
// a write that ends inside one costs the kernel several times what a write
// of whole ones does; small files keep their one block and cost no more.
// A large save into a temporary file then writes on a thread of its own
// (detail::WriteThread) from one of two such buffers while the caller fills
// the other, so that the kernel's work of taking the bytes overlaps the
// caller's work of making them.
constexpr std::uint64_t kLargeFrom = 1 << 20;
constexpr std::size_t kLargeUnit = 1 << 20;
static_assert(kLargeUnit % kWriteUnit == 0 && kLargeFrom >= kBlockSize);

// Writes the bytes at the file's offset, to the end. A watched write is the
// file helpers' own, which acts on an ending signal before each call; one
// without a watch runs to its end, as putting old bytes back must.
detail::Transfer put_all(int to, std::string_view bytes, const GiveUp* watch) {
  if (watch != nullptr) return detail::write_all(to, bytes.data(), bytes.size(), *watch);
  const signals::Written put = signals::write_all(to, bytes, signals::AtEnding::go_on);
  if (put.done == bytes.size()) return {put.done};
  return {put.done, put.error != 0 ? put.error : ENOSPC};
}

bool whole(const detail::Transfer& copied) {
  return copied.error == 0 && copied.stop == detail::Stop::none;
}

// Writes the first `size` bytes of `from` over `to` from its start, watched as
// put_all says. error 0 and no stop when all are there.
detail::Transfer copy_from_start(int from, int to, off_t size, const GiveUp* watch) {
  if (::lseek(to, 0, SEEK_SET) != 0) return {0, errno};
  std::vector<char> block(kBlockSize);
  for (off_t at = 0; at < size;) {
    auto want = static_cast<std::size_t>(std::min<off_t>(size - at, kBlockSize));
    const ssize_t got = ::pread(from, block.data(), want, at);
    // A source that ends before its size is a failure of the copy.
    if (got <= 0) return {0, got == 0 ? EIO : errno};
    const std::string_view bytes(block.data(), static_cast<std::size_t>(got));
    if (const detail::Transfer put = put_all(to, bytes, watch); !whole(put)) return put;
    at += static_cast<off_t>(bytes.size());
  }
  return {};
}

// Makes the open file `to` hold exactly the first `size` bytes of `from`, on disk. A
// watched overwrite syncs as a temporary file is synced, acting on an
// ending signal between pieces; one without a watch runs to its end.
detail::Transfer overwrite_with(int from, int to, off_t size, const GiveUp* watch) {
  if (const detail::Transfer copied = copy_from_start(from, to, size, watch); !whole(copied)) {
    return copied;
  }
  if (::ftruncate(to, size) != 0) return {0, errno};
  if (watch != nullptr) return detail::sync_watched(to, 0, static_cast<std::uint64_t>(size));
  return {0, ::fsync(to) == 0 ? 0 : errno};
}

}  // namespace

// Makes a folder's entries durable; false with errno set.
bool sync_folder(const std::string& folder) {
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = ::fsync(dir) == 0;
  close_quietly(dir);
  return synced;
}

struct SafeWriter::State {
  int fd = -1;          // where the new bytes go: the temporary file, or a device
  int lock = -1;        // the existing target, locked for the whole save
  bool direct = false;  // writing straight into a device or FIFO
  bool apart = false;   // no file could be made beside the target: the
                        // temporary file is in the state folder
  bool finished = false;
  bool target_absent = false;     // no file had the target's name at commit
  std::optional<bool> invisible;  // rename_is_invisible's answer, once asked
  // Set by the flush of the group the file joined after its last write
  // (ready_for), once that flush has made it durable.
  std::shared_ptr<const bool> flushed;
  WriteOptions options;
  std::string target;  // the file replaced on commit (links followed)
  TempName temp;       // the temporary file's name, while it has one
  Block buffer;
  std::unique_ptr<char[]> large_buffer;  // in place of buffer once the save is large
  std::unique_ptr<char[]> spare_buffer;  // the one the thread writes meanwhile
  std::unique_ptr<detail::WriteThread> thread;
  std::size_t used = 0;
  GiveUp give_up;
  bool abandoned = false;
  std::uint64_t written = 0;  // bytes in the file so far
  std::uint64_t sent = 0;     // write-back started up to here
  std::uint64_t on_disk = 0;  // written back and out of the cache up to here
  Status error = Status::ok();

  ~State() { discard(); }

  bool fail(Action action, int errno_value) {
    if (error.is_ok()) error = Status::posix(action, target, errno_value);
    return false;
  }

  bool abandon() {
    abandoned = true;
    if (error.is_ok()) error = Status::refused(Action::write, target, "abandoned");
    return false;
  }

  bool write_all(const char* data, std::size_t size) {
    const detail::Transfer put = detail::write_all(fd, data, size, give_up);
    written += put.done;
    if (put.stop != detail::Stop::none) return abandon();
    if (put.error != 0) return fail(Action::write, put.error);
    return direct || write_behind();
  }

  bool write_behind() {
    detail::Progress progress{written, sent, on_disk};
    if (const int e = detail::write_behind(fd, &progress)) return fail(Action::write, e);
    sent = progress.sent;
    on_disk = progress.on_disk;
    return true;
  }

  // What write-behind has not yet seen on the disk, and then the file's
  // own metadata. An ending signal is acted on between pieces.
  bool sync_to_disk() {
    // A file smaller than one window was never written behind: fsync alone
    // writes it and reports its errors, without the waits and hints.
    if (written < kWriteBehindWindow) return sync_whole_file();
    const detail::Transfer synced = detail::sync_watched(fd, on_disk, written - on_disk);
    if (synced.stop != detail::Stop::none) return abandon();
    return synced.error == 0 || fail(Action::write, synced.error);
  }

  bool sync_whole_file() {
    if (signals::ending_signal() != 0) return abandon();
    return ::fsync(fd) == 0 || fail(Action::write, errno);
  }

  bool large() const { return large_buffer != nullptr; }
  char* data() { return large() ? large_buffer.get() : buffer.data(); }
  std::size_t unit() const { return large() ? kLargeUnit : kWriteUnit; }
  // What the buffer takes before it is written: up to its end, and never
  // past a multiple of the unit, so that a write that began off one (after
  // send) ends on one.
  std::size_t room() const {
    const std::size_t capacity = large() ? kLargeUnit : kBlockSize;
    return capacity - static_cast<std::size_t>(written % unit()) - used;
  }

  // Only with the buffer empty, so that what it holds is never more than
  // the room up to the next large unit. A device or FIFO is written on the
  // caller's thread, in its small blocks, as its writes wait beside the
  // ending signal and the GiveUp.
  void grow_when_large() {
    if (large() || direct || used != 0 || written < kLargeFrom) return;
    large_buffer = std::make_unique_for_overwrite<char[]>(kLargeUnit);
    spare_buffer = std::make_unique_for_overwrite<char[]>(kLargeUnit);
    thread = detail::WriteThread::start(fd, detail::Progress{written, sent, on_disk});
  }

  // Every write handed to the thread done, and the file's progress taken
  // back from it: the caller's thread writes from here on.
  bool join_thread() {
    if (!thread) return true;
    int e = 0;
    const detail::Progress progress = thread->join(&e);
    thread.reset();
    sent = progress.sent;
    on_disk = progress.on_disk;
    return e == 0 || fail(Action::write, e);
  }

  bool flush() {
    if (!join_thread()) return false;
    std::size_t size = std::exchange(used, 0);
    return write_all(data(), size);
  }

  // A full buffer on its way, before more bytes come: to the thread, which
  // writes it while the other buffer fills, else written here.
  bool write_full() {
    if (thread) return hand_over();
    if (!flush()) return false;
    grow_when_large();
    return true;
  }

  // An ending signal abandons the save before more is written, as a write
  // on this thread would; the thread ends its write under way.
  bool hand_over() {
    if (signals::ending_signal() != 0) return abandon();
    if (const int e = thread->hand_over(data(), used)) return fail(Action::write, e);
    written += std::exchange(used, 0);
    std::swap(large_buffer, spare_buffer);
    return true;
  }

  // The buffered bytes and then the caller's in one system call; a part
  // written goes on with the plain writes.
  bool write_both(std::string_view first, std::string_view second) {
    iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                      {const_cast<char*>(second.data()), second.size()}};
    if (signals::ending_signal() != 0) return abandon();
    const ssize_t put = ::writev(fd, parts, 2);
    // One that would wait, or was interrupted, goes on with the plain
    // writes, which wait beside the ending signal and the GiveUp.
    if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return fail(Action::write, errno);
    }
    const std::size_t done = put < 0 ? 0 : static_cast<std::size_t>(put);
    written += done;
    const std::size_t of_first = std::min(done, first.size());
    first.remove_prefix(of_first);
    second.remove_prefix(done - of_first);
    return write_all(first.data(), first.size()) && write_all(second.data(), second.size());
  }

  // Small bytes fill the buffer, which is written when full. Large ones go
  // straight through behind what the buffer holds, up to the last multiple
  // of the unit they reach; only the rest is kept. So every write but the
  // last ends at a multiple of the unit, however the bytes come, and a
  // large block is not copied.
  bool append(std::string_view bytes) {
    if (!error.is_ok() || finished) return false;
    const std::uint64_t held = written + used;
    const std::uint64_t whole = (held + bytes.size()) / unit() * unit();
    // Bytes handed to the thread must stay as they are until it has
    // written them: the caller's are copied.
    if (!thread && bytes.size() >= kStraightThrough && whole > held) {
      const auto straight = static_cast<std::size_t>(whole - held);
      if (!write_both({data(), std::exchange(used, 0)}, bytes.substr(0, straight))) return false;
      bytes.remove_prefix(straight);
      grow_when_large();
    }
    while (!bytes.empty()) {
      const std::size_t fits = std::min(bytes.size(), room());
      std::memcpy(data() + used, bytes.data(), fits);
      used += fits;
      bytes.remove_prefix(fits);
      if (room() == 0 && !write_full()) return false;
    }
    return true;
  }

  // Each line feed as carriage return and line feed: runs between line
  // feeds are found with memchr and copied whole.
  bool append_text(std::string_view text) {
    if (!error.is_ok() || finished) return false;
    while (!text.empty()) {
      const void* lf = std::memchr(text.data(), '\n', text.size());
      if (lf == nullptr) return append(text);
      auto line = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
      if (line + 2 <= room()) {
        char* at = data() + used;
        std::memcpy(at, text.data(), line);
        at[line] = '\r';
        at[line + 1] = '\n';
        used += line + 2;
      } else if (!append(text.substr(0, line)) || !append("\r\n")) {
        return false;
      }
      text.remove_prefix(line + 1);
    }
    return true;
  }

  // A rename is invisible when there is no file to replace, or a plain
  // file of one link whose owner, group, mode and attributes the new file
  // can be given.
  bool rename_is_invisible() {
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
      const mode_t mode = options.new_file_mode ? static_cast<mode_t>(*options.new_file_mode & 0777)
                                                : detail::new_file_mode();
      target_absent = errno == ENOENT;
      return target_absent && ::fchmod(fd, mode) == 0;
    }
    // Such a save fails at commit, and gives its file nothing of this one.
    if (options.no_replace) return false;
    return S_ISREG(old.st_mode) && old.st_nlink == 1 && detail::take_over_identity(fd, target, old);
  }

  bool close_checked() {
    int result = ::close(std::exchange(fd, -1));
    // After close reports EINTR on Linux the descriptor is gone and the
    // data may not be written: only a clean close counts.
    return result == 0 || fail(Action::write, errno);
  }

  // The folder's own entry for the new name must reach the disk too, now
  // or once the caller's run of saves is named. Best effort: the rename has
  // happened and cannot be taken back.
  void sync_new_name() {
    if (options.unsynced_folders != nullptr) {
      options.unsynced_folders->insert(folder_of(target));
    } else {
      sync_folder(folder_of(target));
    }
  }

  // The buffered bytes written and every byte not yet sent started to the
  // disk; nothing is waited for.
  bool send() {
    if (!error.is_ok() || finished || !flush()) return false;
    if (direct || written == sent) return true;
    if (const int e = detail::start_write_back(fd, sent, written - sent))
      return fail(Action::write, e);
    sent = written;
    return true;
  }

  // A rename the system refuses although the folder takes new files (a
  // file mounted over the target, a sticky folder) becomes a copy over.
  bool rename_over_target() {
    if (!on_disk_already() && !sync_to_disk()) return false;
    if (target_absent && temp.path.empty()) {
      if (detail::name_unnamed_as(fd, target)) return close_once_named();
      if (options.no_replace && errno == EEXIST) return refuse_taken_name();
    }
    // A name taken since, or a system that will not link the file there,
    // leaves the temporary name and the rename, which replace or report.
    if (!detail::name_temporary(fd, folder_of(target), base_of(target), &temp)) {
      return fail(Action::create_beside, errno);
    }
    if (options.no_replace) return move_where_free();
    if (::rename(temp.path.c_str(), target.c_str()) != 0) {
      const int refused = errno;
      temp.remove();
      if (refused == EBUSY || refused == EPERM || refused == EACCES) return copy_over_target();
      return fail(Action::replace, refused);
    }
    temp.forget();
    return close_once_named();
  }

  // A save that may not replace a file names it only where none stands:
  // a file that took the name since create keeps it.
  bool move_where_free() {
    if (!detail::rename_where_free(temp.path, target)) {
      const int refused = errno;
      temp.remove();
      return fail(Action::replace, refused);
    }
    temp.forget();
    return close_once_named();
  }

  bool refuse_taken_name() { return fail(Action::replace, EEXIST); }

  bool close_once_named() {
    // Synced already: what close could still report changes nothing now.
    close_quietly(std::exchange(fd, -1));
    sync_new_name();
    return true;
  }

  // The named file that keeps the old bytes while the target is
  // overwritten, and the record that tells a later run where it is.
  struct Backup {
    int fd = -1;
    std::string path;
    TempName crash_name;  // removed by a crash while the copy is partial
    detail::SaveRecord record;
    detail::NewContents new_contents;  // what the target is to hold
    bool ready = false;                // complete, and recorded so
  };

  // Records the backup's name as pending, creates it under that name in
  // one step that fails where the name is taken, then records the very
  // file made (its device and inode), so that a kill at any moment leaves
  // no file unrecorded and a record names no file but the one made.
  // False with errno set when no name is free or the folder takes no file.
  bool create_backup(const std::string& folder, Backup* backup) {
    for (int attempt = 0; attempt < detail::kNameAttempts; ++attempt) {
      const std::string path = detail::temporary_name(folder, base_of(target));
      if (!record_backup(*backup, {path, 0, 0})) return false;
      backup->fd =
          ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
      if (backup->fd >= 0) {
        backup->path = path;
        backup->crash_name.set(path);
        struct stat made {};
        return ::fstat(backup->fd, &made) == 0 &&
               record_backup(*backup, {path, made.st_dev, made.st_ino});
      }
      if (errno != EEXIST) break;
    }
    const int refused = errno;
    backup->record.remove();
    errno = refused;
    return false;
  }

  bool record_backup(Backup& backup, const detail::RecordedFile& file) {
    Status recorded =
        backup.record.pending(detail::RecordKind::save, target, file, backup.new_contents);
    if (!recorded.is_ok()) error = recorded;
    return recorded.is_ok();
  }

  // Beside the target where its folder takes new files, else in the state
  // folder.
  bool open_backup(Backup* backup) {
    if (create_backup(folder_of(target), backup)) return true;
    const bool refused = errno == EACCES || errno == EPERM || errno == EROFS;
    std::string folder;
    if (error.is_ok() && refused) {
      if (Status usable = detail::state_folder(&folder); !usable.is_ok()) {
        error = usable;
        return false;
      }
      if (create_backup(folder, backup)) return true;
    }
    return error.is_ok() ? fail(Action::keep_old_bytes, errno) : false;
  }

  // Keeps the old bytes in a named backup file, synced with its folder and
  // recorded as complete before the target is touched.
  bool keep_old_bytes(int target_fd, off_t size, off_t new_size, Backup* backup) {
    // The record notes what the target is to hold, so that a later start
    // tells a whole new target from a torn one.
    const auto whole_size = static_cast<std::uint64_t>(new_size);
    backup->new_contents = {whole_size, detail::content_sum(fd, whole_size)};
    if (!open_backup(backup)) return false;
    const detail::Transfer copied = overwrite_with(target_fd, backup->fd, size, &give_up);
    if (copied.stop != detail::Stop::none) return abandon();
    if (copied.error != 0) return fail(Action::keep_old_bytes, copied.error);
    if (!sync_folder(folder_of(backup->path))) {
      return fail(Action::keep_old_bytes, errno);
    }
    // From now on the backup is the complete copy: no crash may remove it.
    backup->crash_name.forget();
    if (Status recorded = backup->record.ready(); !recorded.is_ok()) {
      error = recorded;
      return false;
    }
    backup->ready = true;
    return true;
  }

  // The save is over and the target whole: the record says so before the
  // backup goes, and then goes too. A target that could not be made whole
  // keeps both, for the user.
  void drop_backup(Backup* backup, bool target_whole) {
    close_quietly(std::exchange(backup->fd, -1));
    if (!target_whole) {
      backup->record.keep();
      error = Status::refused(Action::write, target,
                              error.reason() + "; its old contents are in " + backup->path);
      return;
    }
    if (backup->ready) (void)backup->record.done();
    backup->crash_name.forget();
    if (!backup->path.empty()) ::unlink(backup->path.c_str());
    backup->record.remove();
  }

  // Overwrites the target in place, keeping its inode, links, owner, mode
  // and attributes. The old bytes are kept first; when the new ones cannot
  // all be written and synced, the old ones are put back.
  bool copy_over_target() {
    int out = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (out < 0) return fail(Action::write, errno);
    struct stat old {};
    Backup backup;
    bool done = false;
    bool whole_again = true;
    if (::fstat(out, &old) != 0) {
      fail(Action::write, errno);
    } else if (!S_ISREG(old.st_mode)) {
      fail(Action::write, EINVAL);
    } else if (off_t size = 0; !new_size(&size)) {
      fail(Action::write, errno);
    } else if (keep_old_bytes(out, old.st_size, size, &backup)) {
      const detail::Transfer copied = overwrite_with(fd, out, size, &give_up);
      done = whole(copied);
      if (copied.stop != detail::Stop::none) {
        abandon();
      } else if (!done) {
        fail(Action::write, copied.error);
      }
      // Not watched: once the target has been touched, an ending signal
      // must not keep its old bytes from coming back.
      if (!done) whole_again = whole(overwrite_with(backup.fd, out, old.st_size, nullptr));
    }
    drop_backup(&backup, whole_again);
    if (::close(out) != 0 && done) done = fail(Action::write, errno);
    return done;
  }
  bool new_size(off_t* size) const {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    *size = st.st_size;
    return true;
  }

  bool ready_for(FlushGroup& group) {
    if (!error.is_ok() || finished || direct || apart || !flush()) return false;
    invisible = rename_is_invisible();
    if (*invisible) flushed = group.join(fd);
    return flushed != nullptr;
  }

  // Durable through its group's flush. An ending signal noted since leaves
  // the file to sync_to_disk, which abandons the save as it would have
  // without the group: no file takes its name once the run is ending.
  bool on_disk_already() const { return flushed && *flushed && signals::ending_signal() == 0; }

  bool finish() {
    if (!error.is_ok() || !flush()) return false;
    if (direct) return close_checked();
    const bool by_rename = invisible ? *invisible : rename_is_invisible();
    // Never a copy over either: a new file whose mode could not be set
    // keeps its 0600, which shows it to no one more.
    if (options.no_replace) return target_absent ? rename_over_target() : refuse_taken_name();
    if (!apart && by_rename) return rename_over_target();
    return copy_over_target();
  }

  // Closes the file and removes the temporary file, if any is left.
  // Waits for any other save of the target to end, and holds it from
  // then on. False when that wait was left or the target cannot be opened.
  bool take_lock(Status* why) {
    lock = detail::lock_target(target, options.waiting, options.wait_give_up, why);
    return lock >= 0 || why->is_ok();
  }

  void discard() {
    join_thread();
    close_quietly(std::exchange(fd, -1));
    temp.remove();
    close_quietly(std::exchange(lock, -1));
  }
};

namespace {

using Created = std::optional<SafeWriter>;

// A temporary file in the state folder. Another run that ends its save
// removes the folder once it is empty (an unnamed file does not count): one
// removed between its making and the file's is made again.
int open_in_state_folder(const std::string& base, bool named_only, TempName* name, Status* why) {
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 5; ++attempt) {
    std::string folder;
    if (Status usable = detail::state_folder(&folder); !usable.is_ok()) {
      *why = usable;
      return -1;
    }
    fd = open_temporary(folder, base, named_only, name);
    if (fd < 0 && errno != ENOENT) break;
  }
  if (fd < 0) *why = Status::from_errno("cannot make a file in the state folder", errno);
  return fd;
}

constexpr const char* kOthersLink =
    "is a symbolic link another user made in a shared folder; not followed";

Status refusal(const std::string& path, int errno_value) {
  return Status::posix(Action::write, path, errno_value);
}

}  // namespace

// A device or FIFO is written straight into, a terminal never: what a save
// writes is a file's text, which must not reach a screen raw.
bool SafeWriter::open_device(State& state, const std::string& path, Status* why) {
  int fd = ::open(state.target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *why = errno == ENXIO ? Status::refused(Action::write, path, "no program reads it")
                          : refusal(path, errno);
    return false;
  }
  state.fd = fd;
  state.direct = true;
  if (::isatty(fd)) {
    *why = Status::refused(Action::write, path, "is a terminal");
    return false;
  }
  // Left non-blocking: a write that would wait does so in poll.
  return true;
}

bool SafeWriter::open_temporary_file(State& state, const std::string& path, bool exists,
                                     Status* why) {
  const std::string base = base_of(state.target);
  // An empty name ("" or "name/") would put the temporary file in a
  // folder the user never named.
  if (base.empty()) {
    *why = refusal(path, state.target.empty() ? ENOENT : EISDIR);
    return false;
  }
  if (exists && ::access(state.target.c_str(), W_OK) != 0) {
    *why = refusal(path, errno);
    return false;
  }
  state.fd =
      open_temporary(folder_of(state.target), base, state.options.named_temporary, &state.temp);
  if (state.fd >= 0) return true;
  // A file this user may write in a folder where no file can be made (a
  // read-only folder) is copied over: its new bytes wait in the state
  // folder, on disk.
  const int beside = errno;
  if (exists && (beside == EACCES || beside == EPERM || beside == EROFS)) {
    Status apart = Status::ok();
    state.fd = open_in_state_folder(base, state.options.named_temporary, &state.temp, &apart);
    state.apart = state.fd >= 0;
    if (state.apart) return true;
    // The folder refused, and so did every place the program keeps files.
    *why = Status::refused(Action::create_beside, path,
                           std::string(std::strerror(beside)) + "; " + apart.message());
    return false;
  }
  *why = Status::posix(Action::create_beside, path, beside);
  return false;
}

Created SafeWriter::create(const std::string& path, Status* why) {
  return create(path, WriteOptions{}, why);
}

Created SafeWriter::create(const std::string& path, const WriteOptions& options, Status* why) {
  Status reason = Status::ok();
  Resolved r = resolve_links(path);
  auto state = std::make_unique<State>();
  state->options = options;
  state->target = r.path;
  state->temp.target = r.path;
  bool opened = false;
  if (!r.refused_link.empty()) {
    reason = Status::refused(Action::write, r.refused_link, kOthersLink);
  } else if (r.error != 0) {
    reason = refusal(path, r.error);
  } else if (!r.exists && r.through_link && options.no_replace) {
    // A link that leads nowhere is a name taken, as an exclusive create
    // finds it: a new file made through it would appear where the link
    // says, in a place the caller may never have looked.
    reason = Status::posix(Action::replace, path, EEXIST);
  } else if (r.exists && S_ISDIR(r.st.st_mode)) {
    reason = refusal(path, EISDIR);
  } else if (r.exists && !S_ISREG(r.st.st_mode)) {
    opened = open_device(*state, path, &reason);
  } else if (r.exists && options.no_replace) {
    reason = Status::posix(Action::replace, path, EEXIST);
  } else if (r.exists && !state->take_lock(&reason)) {
    opened = false;
  } else {
    opened = open_temporary_file(*state, path, r.exists, &reason);
  }
  if (why != nullptr) *why = reason;
  if (!opened) return std::nullopt;
  return SafeWriter(std::move(state));
}

SafeWriter::SafeWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
SafeWriter::SafeWriter(SafeWriter&&) noexcept = default;
SafeWriter& SafeWriter::operator=(SafeWriter&&) noexcept = default;
SafeWriter::~SafeWriter() = default;

void SafeWriter::give_up_when(GiveUp give_up) {
  if (state_) state_->give_up = std::move(give_up);
}

bool SafeWriter::abandoned() const { return state_ && state_->abandoned; }

bool SafeWriter::write(std::string_view bytes) { return state_ && state_->append(bytes); }

bool SafeWriter::write_text(std::string_view text) { return state_ && state_->append_text(text); }

Status SafeWriter::commit() {
  if (!state_) return Status::failure("nothing to write");
  State& s = *state_;
  if (s.finished) return Status::refused(Action::write, s.target, "already finished");
  bool done = s.finish();
  s.finished = true;
  s.discard();
  return done ? Status::ok() : s.error;
}

bool SafeWriter::send() { return state_ && state_->send(); }

bool SafeWriter::ready_for(FlushGroup& group) { return state_ && state_->ready_for(group); }

Status save_text_file(const std::string& path, std::string_view text, const WriteOptions& options) {
  Status why = Status::ok();
  std::optional<SafeWriter> writer = SafeWriter::create(path, options, &why);
  if (!writer) return why;
  writer->write_text(text);
  return writer->commit();
}

}  // namespace belz::files
