#include "files/save_record.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "files/descriptors.h"
#include "files/temporaries.h"
#include "platform/platform.h"

namespace belz::files::detail {
namespace {

constexpr std::string_view kFirstLine = "belzanthor-record-1";

std::string environment(const char* name) {
  const char* value = ::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string home_folder() {
  std::string home = environment("HOME");
  if (!home.empty()) return home;
  const passwd* user = ::getpwuid(::getuid());
  return user != nullptr && user->pw_dir != nullptr ? std::string(user->pw_dir) : std::string();
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

// Each folder of the path made that is not there yet.
bool make_folders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return true;
}

bool sync_folder_of_records(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = ::fsync(dir) == 0;
  ::close(dir);
  return synced;
}

bool write_all_of(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// The record's bytes, locked and synced, in an unnamed file of the folder
// where the system offers one, else in a named ".part" one; -1 with errno
// set. *part is the named file's name.
int open_record_file(const std::string& folder, std::string* part) {
  int fd = platform::open_unnamed_file(folder);
  if (fd < 0) {
    *part = folder + "save-" + random_letters(12) + ".part";
    fd = ::open(part->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  }
  return fd;
}

// Names the written record file under a fresh "save-RANDOM.pending", which
// it takes in one step that fails where the name is taken.
bool name_record_file(int fd, const std::string& folder, const std::string& part,
                      std::string* path) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = folder + "save-" + random_letters(12) + ".pending";
    // Moved, not linked: a kill leaves the record one name, never two.
    const bool named = part.empty() ? name_unnamed_as(fd, name) : rename_where_free(part, name);
    if (named) {
      *path = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// A new record, whole and synced, held locked through fd; -1 with errno
// set.
int write_record(const std::string& folder, std::string_view bytes, bool durable,
                 std::string* path) {
  std::string part;
  const int fd = open_record_file(folder, &part);
  if (fd < 0) return -1;
  // A file system without such locks leaves liveness to the identity.
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
  const bool written = locked && write_all_of(fd, bytes) && (!durable || ::fsync(fd) == 0);
  if (written && name_record_file(fd, folder, part, path)) {
    if (!durable || sync_folder_of_records(folder)) return fd;
    ::unlink(path->c_str());
  } else if (!part.empty()) {
    ::unlink(part.c_str());
  }
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

std::string field(std::string_view key, std::string_view value) {
  std::string text(key);
  text += '=';
  text += value;
  text += '\0';
  return text;
}

template <typename Number>
bool parse_number(std::string_view text, Number* number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The record's fields, each once; false for anything else.
struct Fields {
  std::vector<std::pair<std::string_view, std::string_view>> all;
  std::optional<std::string_view> get(std::string_view key) const {
    for (const auto& [k, v] : all) {
      if (k == key) return v;
    }
    return std::nullopt;
  }
};

std::optional<Fields> split_fields(std::string_view bytes) {
  if (bytes.empty() || bytes.back() != '\0') return std::nullopt;
  Fields fields;
  bool first = true;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\0');
    const std::string_view item = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    if (std::exchange(first, false)) {
      if (item != kFirstLine) return std::nullopt;
      continue;
    }
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = item.substr(0, equals);
    if (fields.get(key)) return std::nullopt;
    fields.all.emplace_back(key, item.substr(equals + 1));
  }
  return fields;
}

}  // namespace

std::string users_state_folder() {
  std::string base = environment("XDG_STATE_HOME");
  // The XDG rule: a relative path there is to be ignored.
  if (!base.starts_with('/')) {
    const std::string home = home_folder();
    if (!home.starts_with('/')) return {};
    base = home + "/.local/state";
  }
  return without_trailing_slashes(base) + "/belzanthor/";
}

std::string fallback_state_folder() {
  std::string base = environment("TMPDIR");
  if (!base.starts_with('/')) base = "/tmp";
  return without_trailing_slashes(base) + "/belzanthor-" + std::to_string(::geteuid()) + "/";
}

namespace {

// Whoever may rename entries in the folder above may swap the one below.
std::string why_unsafe_above(const std::string& path) {
  struct stat above {};
  const std::string parent = folder_of(path);
  if (::lstat(parent.c_str(), &above) != 0) return {};
  const bool theirs = above.st_uid != ::geteuid() && above.st_uid != 0;
  const bool loose = (above.st_mode & 022) != 0 && (above.st_mode & S_ISVTX) == 0;
  if (theirs || loose) return "is in a folder other users may change (" + parent + ")";
  return {};
}

}  // namespace

std::string why_unsafe(const std::string& folder, bool strict) {
  struct stat st {};
  const std::string path = without_trailing_slashes(folder);
  if (::lstat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  if ((st.st_mode & (strict ? 077 : 022)) != 0) return "is open to other users";
  return why_unsafe_above(path);
}

namespace {

// The user's state folder, made where it is not there yet, when it is safe;
// else "" with why not in *refusal.
std::string usable_users_folder(std::string* refusal) {
  const std::string users = users_state_folder();
  if (users.empty()) {
    *refusal = "there is no home folder";
    return {};
  }
  // Nothing is made in a folder that another user may change.
  const std::string leaf = without_trailing_slashes(users);
  std::string why = why_unsafe_above(leaf);
  if (why.empty() && !make_folders(leaf)) why = std::string(": ") + std::strerror(errno);
  if (!why.empty()) {
    *refusal = users + (why.starts_with(':') ? "" : " ") + why;
    return {};
  }
  why = why_unsafe(users, false);
  if (why.empty()) return users;
  *refusal = users + " " + why;
  if (why == std::strerror(ENOENT)) errno = ENOENT;
  return {};
}

}  // namespace

namespace {

// A folder removed by another run between its making and its hold is made
// again; the removal holds the folder's lock only for a moment.
constexpr int kHoldAttempts = 100;

// The user's state folder where it is safe, else the fallback; a folder
// made and then removed by another run before it was looked at (*vanished)
// is to be made again.
Status choose_state_folder(std::string* folder, bool* vanished) {
  std::string refusal;
  errno = 0;
  *folder = usable_users_folder(&refusal);
  if (!folder->empty()) return Status::ok();
  *vanished = errno == ENOENT;
  if (*vanished) return Status::failure(refusal);
  const std::string fallback = fallback_state_folder();
  std::string why;
  if (::mkdir(without_trailing_slashes(fallback).c_str(), 0700) != 0 && errno != EEXIST) {
    why = std::string(": ") + std::strerror(errno);
  } else if (why = why_unsafe(fallback, true); why.empty()) {
    *folder = fallback;
    return Status::ok();
  } else {
    *vanished = why == std::strerror(ENOENT);
    why = " " + why;
  }
  return Status::failure("cannot keep the record of the save: " + refusal + ", and " + fallback +
                         why);
}

// The folder, open and locked (shared) so that no other run removes it
// while this one puts files in it: another run removes an empty state
// folder only under the lock held alone. -1 with errno ENOENT when it was
// removed before it was held. A file system without such locks holds it
// as well as it can: open.
int hold_folder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return -1;
  while (::flock(dir, LOCK_SH) != 0 && errno == EINTR) {
  }
  // Removed meanwhile (its path names no folder, or another): a removed
  // folder's count of links is not to be trusted on every file system.
  struct stat held {
  }, named{};
  if (::fstat(dir, &held) != 0 || ::lstat(folder.c_str(), &named) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    ::close(dir);
    errno = ENOENT;
    return -1;
  }
  return dir;
}

}  // namespace

Status state_folder(std::string* folder, int* hold) {
  for (int attempt = 0; attempt < kHoldAttempts; ++attempt) {
    bool vanished = false;
    Status chosen = choose_state_folder(folder, &vanished);
    if (vanished) continue;
    if (!chosen.is_ok() || hold == nullptr) return chosen;
    *hold = hold_folder(*folder);
    if (*hold >= 0) return Status::ok();
    if (errno != ENOENT)
      return Status::from_errno("cannot open the state folder " + *folder, errno);
  }
  return Status::failure("cannot keep the record of the save: the state folder keeps vanishing");
}

std::string absolute_path(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::string here(PATH_MAX, '\0');
  if (::getcwd(here.data(), here.size()) == nullptr) return path;
  here.resize(std::char_traits<char>::length(here.c_str()));
  return (here == "/" ? here : here + "/") + path;
}

std::string encode(const RecordBody& body) {
  std::string bytes(kFirstLine);
  bytes += '\0';
  bytes += field("kind", body.kind == RecordKind::save ? "save" : "temporary");
  bytes += field("host", body.writer.host);
  bytes += field("boot", body.writer.boot);
  bytes += field("pidns", body.writer.pidns);
  bytes += field("pid", std::to_string(body.writer.pid));
  bytes += field("start", body.writer.start);
  bytes += field("uid", std::to_string(body.uid));
  bytes += field("target", body.target);
  bytes += field("file", body.file.path);
  bytes += field("dev", std::to_string(body.file.dev));
  bytes += field("ino", std::to_string(body.file.ino));
  bytes += field("size", std::to_string(body.new_contents.size));
  bytes += field("sum", body.new_contents.sum);
  return bytes;
}

std::optional<RecordBody> decode(std::string_view bytes) {
  const std::optional<Fields> fields = split_fields(bytes);
  if (!fields || fields->all.size() != 13) return std::nullopt;
  RecordBody body;
  const auto text = [&](std::string_view key) { return std::string(*fields->get(key)); };
  for (std::string_view key : {"kind", "host", "boot", "pidns", "pid", "start", "uid", "target",
                               "file", "dev", "ino", "size", "sum"}) {
    if (!fields->get(key)) return std::nullopt;
  }
  const std::string kind = text("kind");
  if (kind != "save" && kind != "temporary") return std::nullopt;
  body.kind = kind == "save" ? RecordKind::save : RecordKind::temporary;
  body.writer = {text("host"), text("boot"), text("pidns"), 0, text("start")};
  body.target = text("target");
  body.file.path = text("file");
  const bool numbers = parse_number(*fields->get("pid"), &body.writer.pid) &&
                       parse_number(*fields->get("uid"), &body.uid) &&
                       parse_number(*fields->get("dev"), &body.file.dev) &&
                       parse_number(*fields->get("ino"), &body.file.ino) &&
                       parse_number(*fields->get("size"), &body.new_contents.size);
  body.new_contents.sum = text("sum");
  if (!numbers || !body.target.starts_with('/') || !body.file.path.starts_with('/')) {
    return std::nullopt;
  }
  return body;
}

std::string content_sum(int fd, std::uint64_t size) {
  // Each 64 KiB piece hashed whole, the pieces' hashes chained as FNV-1a
  // chains bytes: fast, and the same wherever the pieces are read from.
  constexpr std::size_t kPiece = 64 * 1024;
  std::string piece(kPiece, '\0');
  std::uint64_t sum = 14695981039346656037ULL;
  for (std::uint64_t at = 0; at < size;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, kPiece));
    const ssize_t got = ::pread(fd, piece.data(), want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(want)) return {};
    sum = (sum ^ std::hash<std::string_view>{}(std::string_view(piece.data(), want))) *
          1099511628211ULL;
    at += want;
  }
  return std::to_string(size) + "-" + std::to_string(sum);
}

SaveRecord::~SaveRecord() { remove(); }

Status SaveRecord::pending(RecordKind kind, const std::string& target, const RecordedFile& file,
                           const NewContents& new_contents) {
  const RecordBody body{kind,
                        this_process(),
                        ::geteuid(),
                        absolute_path(target),
                        {absolute_path(file.path), file.dev, file.ino},
                        new_contents};
  const std::string bytes = encode(body);
  std::string folder;
  int hold = -1;
  if (Status usable = state_folder(&folder, &hold); !usable.is_ok()) return usable;
  std::string path;
  // A kill leaves the page cache as it was: the note of a temporary name
  // needs no sync to be read after one, and a save of many files would pay
  // two syncs for each. A backup's record must outlive a power cut, which
  // can leave its target torn.
  const int fd = write_record(folder, bytes, kind == RecordKind::save, &path);
  if (fd < 0) {
    const int error = errno;
    close_quietly(hold);
    return Status::from_errno("cannot record the save in " + folder, error);
  }
  // The record it replaces goes only once this one is on the disk.
  if (held()) ::unlink(path_.c_str());
  close_quietly(std::exchange(fd_, fd));
  close_quietly(std::exchange(hold_, hold));
  folder_ = folder;
  path_ = path;
  return Status::ok();
}

Status SaveRecord::advance(const char* phase) {
  const std::string path = path_.substr(0, path_.rfind('.') + 1) + phase;
  if (::rename(path_.c_str(), path.c_str()) != 0)
    return Status::from_errno("RENAME " + path_, errno);
  if (!sync_folder_of_records(folder_)) {
    return Status::from_errno("cannot record the save in " + folder_, errno);
  }
  path_ = path;
  return Status::ok();
}

Status SaveRecord::ready() { return advance("ready"); }

Status SaveRecord::done() { return advance("done"); }

void SaveRecord::remove() {
  if (!held()) return;
  ::unlink(path_.c_str());
  keep();
  remove_state_folder_if_empty(folder_);
}

void SaveRecord::keep() {
  close_quietly(std::exchange(fd_, -1));
  close_quietly(std::exchange(hold_, -1));
}

void remove_state_folder_if_empty(const std::string& folder) {
  if (folder.empty()) return;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  // Never under a run that holds it to put a file in it.
  if (::flock(dir, LOCK_EX | LOCK_NB) == 0) ::rmdir(folder.c_str());
  ::close(dir);
}

}  // namespace belz::files::detail
