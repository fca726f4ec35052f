#include "files/files.h"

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

#include "files/text_scan.h"

namespace belz::files {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr char kCtrlZ = 26;
constexpr int kMaxLinks = 40;  // as the kernel's own limit before ELOOP

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

// Clears O_NONBLOCK, which only served to open a FIFO without waiting for
// its other end.
bool make_blocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

Status Status::from_errno(std::string_view what, int errno_value) {
  std::string message(what);
  message += ": ";
  message += std::strerror(errno_value);
  return Status(std::move(message));
}

// ---------------------------------------------------------------- TextReader

struct TextReader::State {
  int fd = -1;
  std::string path;
  std::vector<char> raw = std::vector<char>(kBlockSize);   // as read from the file
  std::vector<char> text = std::vector<char>(kBlockSize);  // raw's text, when it differs
  std::uint64_t consumed = 0;
  std::uint64_t size = 0;
  bool ended = false;
  Status error = Status::ok();

  ~State() { close_quietly(fd); }

  // Raw bytes of the next block; 0 at the end of the file or on an error.
  // A read interrupted by a signal fails too: only a FIFO or a device can
  // keep a read waiting, and the signals that interrupt one are those that
  // end the program, which must not wait for the other end.
  std::size_t read_block() {
    ssize_t got = ::read(fd, raw.data(), raw.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    error = Status::from_errno("cannot read " + path, errno);
    return 0;
  }

  // The text of the first `got` bytes of raw; notes a Ctrl-Z in ended. Only
  // a block with a carriage return is copied; the rest are delivered from
  // where they were read.
  std::string_view text_of_block(std::size_t got) {
    const std::span<const char> bytes(raw.data(), got);
    const std::size_t control = find_text_control(bytes);
    if (control == got) return {raw.data(), got};
    if (bytes[control] == kCtrlZ) {
      ended = true;
      return {raw.data(), control};
    }
    std::memcpy(text.data(), raw.data(), control);
    const TextCopy copy = copy_text(bytes.subspan(control), text.data() + control);
    ended = copy.ctrl_z;
    return {text.data(), control + copy.length};
  }
};

std::optional<TextReader> TextReader::open(const std::string& path, Status* why) {
  auto fail = [&](int errno_value) -> std::optional<TextReader> {
    if (why != nullptr) *why = Status::from_errno("cannot open " + path, errno_value);
    return std::nullopt;
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(errno);
  auto state = std::make_unique<State>();
  state->fd = fd;
  state->path = path;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !make_blocking(fd)) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (S_ISREG(st.st_mode)) {
    state->size = static_cast<std::uint64_t>(st.st_size);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  if (why != nullptr) *why = Status::ok();
  return TextReader(std::move(state));
}

TextReader::TextReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

TextReader::TextReader(TextReader&& other) noexcept
    : state_(std::move(other.state_)), cur_(other.cur_), end_(other.end_) {
  other.cur_ = other.end_ = nullptr;
}

TextReader& TextReader::operator=(TextReader&& other) noexcept {
  state_ = std::move(other.state_);
  cur_ = other.cur_;
  end_ = other.end_;
  other.cur_ = other.end_ = nullptr;
  return *this;
}

TextReader::~TextReader() = default;

bool TextReader::refill() {
  if (!state_) return false;
  State& s = *state_;
  while (!s.ended) {
    std::size_t got = s.read_block();
    if (got == 0) {
      s.ended = true;
      break;
    }
    s.consumed += got;
    const std::string_view text = s.text_of_block(got);
    if (!text.empty()) {
      cur_ = text.data();
      end_ = text.data() + text.size();
      return true;
    }
  }
  cur_ = end_ = nullptr;
  return false;
}

std::size_t TextReader::read(std::span<char> out) {
  std::size_t filled = 0;
  while (filled < out.size() && (cur_ != end_ || refill())) {
    std::size_t n = std::min(out.size() - filled, static_cast<std::size_t>(end_ - cur_));
    std::memcpy(out.data() + filled, cur_, n);
    cur_ += n;
    filled += n;
  }
  return filled;
}

std::string_view TextReader::read_block() {
  if (cur_ == end_ && !refill()) return {};
  const std::string_view block(cur_, static_cast<std::size_t>(end_ - cur_));
  cur_ = end_;
  return block;
}

bool TextReader::failed() const { return state_ && !state_->error.is_ok(); }

const Status& TextReader::error() const {
  static const Status kNone = Status::ok();
  return state_ ? state_->error : kNone;
}

std::uint64_t TextReader::bytes_consumed() const { return state_ ? state_->consumed : 0; }

std::uint64_t TextReader::file_size() const { return state_ ? state_->size : 0; }

// ---------------------------------------------------------------- SafeWriter

namespace {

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
  Status error = Status::ok();

  ~State() { discard(); }

  bool fail(std::string_view what, int errno_value) {
    if (error.is_ok()) error = Status::from_errno(what, errno_value);
    return false;
  }

  bool write_all(const char* data, std::size_t size) {
    while (size > 0) {
      // An interrupted write fails, as an interrupted read does.
      ssize_t put = ::write(fd, data, size);
      if (put <= 0) return fail("cannot write " + target, put < 0 ? errno : EIO);
      data += put;
      size -= static_cast<std::size_t>(put);
    }
    return true;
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
    if (::fsync(fd) != 0) return fail("cannot write " + target, errno);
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
    state->direct = true;
    if (!make_blocking(fd)) return fail("cannot write " + path, errno);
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
