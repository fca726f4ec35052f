#include "files/writer.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "files/descriptors.h"
#include "files/waiting.h"

namespace belz::files {
namespace {

using detail::close_quietly;
using detail::kBlockSize;

constexpr int kMaxLinks = 40;  // as the kernel's own limit before ELOOP

// A save writes behind in windows of this size: each completed window is
// sent to the disk at once and, one window later, waited for and dropped
// from the cache. Dirty pages then stay within two windows, the progress of
// a run follows the disk, and the sync at the end has little left to do.
constexpr std::uint64_t kWriteBehindWindow = 8 << 20;

// A file-size limit must make a write fail with EFBIG, and a FIFO whose
// reader went away must fail with EPIPE, rather than end the program.
void ignore_write_signals() {
  static const bool ignored = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

// The mode a plain creat(name, 0666) would give. Read from the kernel where
// it tells, so that the process umask is not changed even for a moment.
mode_t new_file_mode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
    }
  }
  mode_t mask = ::umask(022);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a chain of symbolic links ends: the path of the file (existing or
// not) that writing to `path` would reach. Fails with an errno value.
struct Resolved {
  std::string path;
  bool exists = false;
  struct stat st {};
  int error = 0;
};

Resolved resolve_links(std::string path) {
  Resolved r;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    r.path = path;
    if (::lstat(path.c_str(), &r.st) != 0) {
      r.error = errno == ENOENT ? 0 : errno;
      return r;
    }
    if (!S_ISLNK(r.st.st_mode)) {
      r.exists = true;
      return r;
    }
    std::vector<char> target(PATH_MAX + 1);
    ssize_t n = ::readlink(path.c_str(), target.data(), PATH_MAX);
    if (n < 0) {
      r.error = errno;
      return r;
    }
    std::string next(target.data(), static_cast<std::size_t>(n));
    path = next.starts_with('/') ? next : folder_of(path) + next;
  }
  r.error = ELOOP;
  return r;
}

}  // namespace

struct SafeWriter::State {
  int fd = -1;
  bool direct = false;  // writing straight into a device or FIFO
  bool finished = false;
  std::string target;  // the file replaced on commit (links followed)
  std::string temp;    // the temporary file, while it exists
  std::vector<char> buffer = std::vector<char>(kBlockSize);
  std::size_t used = 0;
  GiveUp give_up;
  bool abandoned = false;
  std::uint64_t written = 0;  // bytes in the file so far
  std::uint64_t sent = 0;     // write-back started up to here
  std::uint64_t on_disk = 0;  // written back and out of the cache up to here
  Status error = Status::ok();

  ~State() { discard(); }

  bool fail(std::string_view what, int errno_value) {
    if (error.is_ok()) error = Status::from_errno(what, errno_value);
    return false;
  }

  bool abandon() {
    abandoned = true;
    if (error.is_ok()) error = Status::failure("cannot write " + target + ": abandoned");
    return false;
  }

  bool write_all(const char* data, std::size_t size) {
    const detail::Transfer put = detail::write_all(fd, data, size, give_up);
    written += put.done;
    if (put.stop != detail::Stop::none) return abandon();
    if (put.error != 0) return fail("cannot write " + target, put.error);
    return direct || write_behind();
  }

  // Sends each completed window to the disk, then waits for the window
  // before it, so that one is being written while the next is filled.
  bool write_behind() {
    while (written - sent >= kWriteBehindWindow) {
      if (int e = detail::start_write_back(fd, sent, kWriteBehindWindow)) {
        return fail("cannot write " + target, e);
      }
      const std::uint64_t waiting = sent - on_disk;
      if (waiting > 0) {
        if (int e = detail::finish_write_back(fd, on_disk, waiting)) {
          return fail("cannot write " + target, e);
        }
      }
      on_disk = sent;
      sent += kWriteBehindWindow;
    }
    return true;
  }

  // What write-behind has not yet seen on the disk, and then the file's
  // own metadata. An ending signal is acted on between pieces.
  bool sync_to_disk() {
    const detail::Transfer synced = detail::sync_watched(fd, on_disk, written - on_disk);
    if (synced.stop != detail::Stop::none) return abandon();
    return synced.error == 0 || fail("cannot write " + target, synced.error);
  }

  bool flush() {
    std::size_t size = std::exchange(used, 0);
    return write_all(buffer.data(), size);
  }

  // Every write but the last is of the whole buffer, however the bytes
  // come: the buffer is topped up before it is written. A run of whole
  // buffers' worth goes straight from the caller's bytes.
  bool append(std::string_view bytes) {
    if (!error.is_ok() || finished) return false;
    if (used > 0) {
      const std::size_t fits = std::min(bytes.size(), buffer.size() - used);
      std::memcpy(buffer.data() + used, bytes.data(), fits);
      used += fits;
      bytes.remove_prefix(fits);
      if (bytes.empty()) return true;
      if (!flush()) return false;
    }
    const std::size_t whole = bytes.size() - bytes.size() % buffer.size();
    if (whole > 0 && !write_all(bytes.data(), whole)) return false;
    bytes.remove_prefix(whole);
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    used = bytes.size();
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
      if (line + 2 <= buffer.size() - used) {
        std::memcpy(buffer.data() + used, text.data(), line);
        buffer[used + line] = '\r';
        buffer[used + line + 1] = '\n';
        used += line + 2;
      } else if (!append(text.substr(0, line)) || !append("\r\n")) {
        return false;
      }
      text.remove_prefix(line + 1);
    }
    return true;
  }

  // Gives the temporary file what the file it replaces had: owner first,
  // since a change of owner clears the set-user-ID bits the mode may hold.
  bool take_over_mode_and_owner() {
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
      return ::fchmod(fd, new_file_mode()) == 0 || fail("cannot set the mode of " + temp, errno);
    }
    // Someone who may write a file he does not own keeps its group and mode
    // but becomes its owner: refusing the save would help nobody.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
      (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    return ::fchmod(fd, old.st_mode & 07777) == 0 || fail("cannot set the mode of " + temp, errno);
  }

  bool close_checked() {
    int result = ::close(std::exchange(fd, -1));
    // After close reports EINTR on Linux the descriptor is gone and the
    // data may not be written: only a clean close counts.
    return result == 0 || fail("cannot write " + target, errno);
  }

  // The folder's own entry for the new name must reach the disk too. Best
  // effort: the rename has happened and cannot be taken back.
  void sync_folder() {
    std::string folder = folder_of(target);
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
  }

  bool finish() {
    if (!error.is_ok() || !flush()) return false;
    if (direct) return close_checked();
    if (!take_over_mode_and_owner()) return false;
    if (!sync_to_disk()) return false;
    if (!close_checked()) return false;
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail("cannot replace " + target, errno);
    temp.clear();
    sync_folder();
    return true;
  }

  // Closes the file and removes the temporary file, if any is left.
  void discard() {
    close_quietly(std::exchange(fd, -1));
    if (!temp.empty()) ::unlink(temp.c_str());
    temp.clear();
  }
};

std::optional<SafeWriter> SafeWriter::create(const std::string& path, Status* why) {
  ignore_write_signals();
  auto fail = [&](std::string_view what, int errno_value) -> std::optional<SafeWriter> {
    if (why != nullptr) *why = Status::from_errno(what, errno_value);
    return std::nullopt;
  };
  Resolved r = resolve_links(path);
  if (r.error != 0) return fail("cannot write " + path, r.error);
  if (r.exists && S_ISDIR(r.st.st_mode)) return fail("cannot write " + path, EISDIR);
  auto state = std::make_unique<State>();
  state->target = r.path;
  if (r.exists && !S_ISREG(r.st.st_mode)) {
    int fd = ::open(r.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENXIO) {
      if (why != nullptr) *why = Status::failure("cannot write " + path + ": no program reads it");
      return std::nullopt;
    }
    if (fd < 0) return fail("cannot write " + path, errno);
    state->fd = fd;
    // Left non-blocking: a write that would wait does so in poll.
    state->direct = true;
  } else {
    std::string base = base_of(r.path);
    // An empty name ("" or "name/") would put the temporary file in a
    // folder the user never named.
    if (base.empty()) return fail("cannot write " + path, r.path.empty() ? ENOENT : EISDIR);
    if (r.exists && ::access(r.path.c_str(), W_OK) != 0) return fail("cannot write " + path, errno);
    // Short enough for NAME_MAX whatever the target's name.
    std::string temp = folder_of(r.path) + "." + base.substr(0, 200) + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot create a file beside " + path, errno);
    state->fd = fd;
    state->temp = temp;
  }
  if (why != nullptr) *why = Status::ok();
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
  if (s.finished) return Status::failure("cannot write " + s.target + ": already finished");
  bool done = s.finish();
  s.finished = true;
  if (!done) s.discard();
  return done ? Status::ok() : s.error;
}

Status save_text_file(const std::string& path, std::string_view text) {
  Status why = Status::ok();
  std::optional<SafeWriter> writer = SafeWriter::create(path, &why);
  if (!writer) return why;
  writer->write_text(text);
  return writer->commit();
}

}  // namespace belz::files
