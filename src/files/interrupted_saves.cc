#include "files/interrupted_saves.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "files/descriptors.h"
#include "files/save_record.h"
#include "files/temporaries.h"

namespace belz::files {
namespace {

using detail::RecordBody;
using detail::RecordKind;

// A record whose process may run elsewhere is told of only once it is
// this old: no save lasts a day.
constexpr std::time_t kLongAgo = 24 * 60 * 60;

struct Scan {
  NameShower shown;
  bool removed = false;  // a record was settled in the folder scanned
  std::string users;     // the user's state folder, when safe
  std::string fallback;  // the private one, when safe
  StartReport report;
};

// A record file, open and locked against another start settling it.
struct OpenRecord {
  std::string path;
  std::string phase;
  int fd = -1;
  struct stat st {};
  bool lock_held_elsewhere = false;
  bool locks_work = true;
  ~OpenRecord() { detail::close_quietly(fd); }
};

void note(Scan& scan, std::string text) { scan.report.notes.push_back(std::move(text)); }

std::string show(const NameShower& shown, const std::string& name) {
  return shown ? shown(name) : name;
}

// The record goes aside under a name no start reads, for the user to see.
void set_aside(Scan& scan, const OpenRecord& record, const std::string& why) {
  const std::string aside = record.path + ".bad";
  if (::rename(record.path.c_str(), aside.c_str()) == 0) {
    note(scan, "set aside the record " + show(scan.shown, aside) + ": " + why);
  }
}

// Opened without following a link or waiting for a FIFO, and only a small
// regular file of the caller's with one name.
bool open_record(OpenRecord* record) {
  record->fd = ::open(record->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (record->fd < 0 || ::fstat(record->fd, &record->st) != 0) return false;
  if (::flock(record->fd, LOCK_EX | LOCK_NB) != 0) {
    record->lock_held_elsewhere = errno == EWOULDBLOCK;
    record->locks_work = false;
  }
  return true;
}

std::string why_not_a_record(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return "it is not a plain file";
  if (st.st_uid != ::geteuid()) return "it belongs to another user";
  if (st.st_nlink != 1) return "it has other names";
  if (static_cast<std::size_t>(st.st_size) > detail::kRecordLimit) return "it is too long";
  return {};
}

// Another start settled it meanwhile, or it was renamed: its name is now
// another file's, or none.
bool still_named(const OpenRecord& record) {
  struct stat named {};
  return ::lstat(record.path.c_str(), &named) == 0 && named.st_dev == record.st.st_dev &&
         named.st_ino == record.st.st_ino;
}

std::optional<RecordBody> read_body(int fd) {
  std::string bytes(detail::kRecordLimit + 1, '\0');
  std::size_t used = 0;
  for (ssize_t got = 1; got > 0 && used < bytes.size(); used += static_cast<std::size_t>(got)) {
    got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) got = 0;
  }
  bytes.resize(used);
  return detail::decode(bytes);
}

// The file is one the program made for this record: in the target's
// folder or a state folder, under the program's name for it, the caller's,
// and the very file (device and inode) the record noted. One noted before
// it was made is taken only while empty and private, as it was made.
bool made_by_us(const Scan& scan, const RecordBody& body, const struct stat& st) {
  const std::string base = detail::base_of(body.target);
  const bool named =
      detail::is_temporary_name(body.file.path, detail::folder_of(body.target), base) ||
      (!scan.users.empty() && detail::is_temporary_name(body.file.path, scan.users, base)) ||
      (!scan.fallback.empty() && detail::is_temporary_name(body.file.path, scan.fallback, base));
  if (!named || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if (body.file.ino == 0) return st.st_size == 0 && (st.st_mode & 07777) == 0600;
  return st.st_dev == body.file.dev && st.st_ino == body.file.ino;
}

enum class Found { gone, ours, not_ours };

Found find_file(const Scan& scan, const RecordBody& body, struct stat* st) {
  if (::lstat(body.file.path.c_str(), st) != 0)
    return errno == ENOENT ? Found::gone : Found::not_ours;
  return made_by_us(scan, body, *st) ? Found::ours : Found::not_ours;
}

// The two files hold the same bytes.
bool same_bytes(const std::string& a, const std::string& b) {
  const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat sa {
  }, sb{};
  bool same = fa >= 0 && fb >= 0 && ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 &&
              S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) && sa.st_size == sb.st_size;
  std::string ba(1 << 16, '\0'), bb(1 << 16, '\0');
  for (off_t at = 0; same && at < sa.st_size;) {
    const ssize_t got = ::pread(fa, ba.data(), ba.size(), at);
    same = got > 0 && ::pread(fb, bb.data(), static_cast<std::size_t>(got), at) == got &&
           std::string_view(ba.data(), static_cast<std::size_t>(got)) ==
               std::string_view(bb.data(), static_cast<std::size_t>(got));
    at += got > 0 ? got : 0;
  }
  detail::close_quietly(fa);
  detail::close_quietly(fb);
  return same;
}

// The file holds the new bytes the record noted, whole.
bool holds(const std::string& path, const detail::NewContents& contents) {
  if (contents.sum.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat st {};
  const bool holds = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                     static_cast<std::uint64_t>(st.st_size) == contents.size &&
                     detail::content_sum(fd, contents.size) == contents.sum;
  detail::close_quietly(fd);
  return holds;
}

void drop(Scan& scan, const OpenRecord& record) {
  ::unlink(record.path.c_str());
  scan.removed = true;
}

void settle_temporary(Scan& scan, const OpenRecord& record, const RecordBody& body) {
  struct stat st {};
  switch (find_file(scan, body, &st)) {
    case Found::gone:
      break;
    case Found::not_ours:
      return set_aside(
          scan, record,
          "it names " + show(scan.shown, body.file.path) + ", which the program did not make");
    case Found::ours:
      ::unlink(body.file.path.c_str());
      if (st.st_size > 0) {
        note(scan, "removed " + show(scan.shown, body.file.path) +
                       ", a copy that an interrupted save of " + show(scan.shown, body.target) +
                       " left");
      }
      break;
  }
  drop(scan, record);
}

void settle_backup(Scan& scan, const OpenRecord& record, const RecordBody& body,
                   bool maybe_running) {
  struct stat st {};
  const Found found = find_file(scan, body, &st);
  if (found == Found::not_ours) {
    return set_aside(
        scan, record,
        "it names " + show(scan.shown, body.file.path) + ", which the program did not make");
  }
  // A pending backup was never complete and the target never touched; a
  // done one has a whole target; a ready one whose target still holds the
  // old bytes was stopped before it touched them.
  const bool whole = record.phase != "ready" || found == Found::gone ||
                     (!maybe_running && (same_bytes(body.target, body.file.path) ||
                                         holds(body.target, body.new_contents)));
  if (whole) {
    if (found == Found::ours) ::unlink(body.file.path.c_str());
    return drop(scan, record);
  }
  scan.report.saves.push_back({body.target, body.file.path, maybe_running, record.path});
}

bool long_ago(const struct stat& st) { return ::time(nullptr) - st.st_mtime > kLongAgo; }

void settle(Scan& scan, OpenRecord& record) {
  if (!open_record(&record)) {
    // A symbolic link or a file that will not open is no record of ours.
    if (errno != ENOENT) set_aside(scan, record, std::strerror(errno));
    return;
  }
  if (record.lock_held_elsewhere || !still_named(record)) return;
  if (const std::string why = why_not_a_record(record.st); !why.empty()) {
    return set_aside(scan, record, why);
  }
  const std::optional<RecordBody> body = read_body(record.fd);
  if (!body) return set_aside(scan, record, "it is not a whole record");
  if (body->uid != ::geteuid()) return set_aside(scan, record, "it is another user's");
  bool maybe_running = false;
  // Where the system has no locks, the writer's identity tells.
  if (!record.locks_work && detail::may_still_run(body->writer)) {
    if (body->kind != RecordKind::save || record.phase != "ready" || !long_ago(record.st)) return;
    maybe_running = true;
  }
  if (body->kind == RecordKind::temporary) return settle_temporary(scan, record, *body);
  settle_backup(scan, record, *body, maybe_running);
}

// A record is a ".part" from its making to its naming, and its writer
// locks it only just after it is made; but the writer holds the folder
// (shared) all the while. So a ".part" is a dead run's only while the
// folder can be held alone: otherwise it is left for a later start.
void drop_dead_part(Scan& scan, OpenRecord& record, const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  // Where the system moves no file without replacing, the record was
  // linked to its name: a kill may leave it under both.
  if (::flock(dir, LOCK_EX | LOCK_NB) == 0 && open_record(&record) && !record.lock_held_elsewhere &&
      still_named(record) && S_ISREG(record.st.st_mode) && record.st.st_uid == ::geteuid() &&
      record.st.st_nlink <= 2) {
    drop(scan, record);
  }
  ::close(dir);
}

// "save-RANDOM.PHASE"; a record half written by a run killed at that
// moment ("save-RANDOM.part", no longer locked) goes.
void settle_entry(Scan& scan, const std::string& folder, const std::string& name) {
  if (!name.starts_with("save-") || name.ends_with(".bad")) return;
  OpenRecord record;
  record.path = folder + name;
  record.phase = name.substr(name.rfind('.') + 1);
  if (record.phase == "part") return drop_dead_part(scan, record, folder);
  if (record.phase == "pending" || record.phase == "ready" || record.phase == "done") {
    settle(scan, record);
  }
}

void settle_folder(Scan& scan, const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  // Half-written records first: a whole one may share a file with one.
  std::stable_partition(names.begin(), names.end(),
                        [](const std::string& name) { return name.ends_with(".part"); });
  const std::size_t told = scan.report.notes.size();
  scan.removed = false;
  for (const std::string& name : names) settle_entry(scan, folder, name);
  // A start that found nothing to settle leaves the folder: one removed
  // under a save that has just made it would have to be made again.
  if (scan.removed || scan.report.notes.size() != told) {
    detail::remove_state_folder_if_empty(folder);
  }
}

// The folder, when it is there and may be read; a note when it is there
// and may not.
std::string checked(Scan& scan, const std::string& folder, bool strict) {
  struct stat st {};
  if (folder.empty() || ::lstat(folder.substr(0, folder.size() - 1).c_str(), &st) != 0) return {};
  const std::string why = detail::why_unsafe(folder, strict);
  if (why.empty()) return folder;
  // Another start removed it, empty, between the two looks: not there.
  if (why == std::strerror(ENOENT)) return {};
  note(scan, "not using the state folder " + show(scan.shown, folder) + ": it " + why);
  return {};
}

}  // namespace

StartReport look_for_interrupted_saves(const NameShower& shown) {
  Scan scan;
  scan.shown = shown;
  scan.users = checked(scan, detail::users_state_folder(), false);
  scan.fallback = checked(scan, detail::fallback_state_folder(), true);
  if (!scan.users.empty()) settle_folder(scan, scan.users);
  if (!scan.fallback.empty() && scan.fallback != scan.users) settle_folder(scan, scan.fallback);
  return scan.report;
}

void told_to_user(const InterruptedSave& save) {
  if (save.maybe_running || save.record.empty()) return;
  ::unlink(save.record.c_str());
  detail::remove_state_folder_if_empty(detail::folder_of(save.record));
}

std::string describe(const InterruptedSave& save, const NameShower& shown) {
  if (save.maybe_running) {
    return "a save of " + show(shown, save.target) +
           " that may still run elsewhere, begun over a day ago, left its old contents in " +
           show(shown, save.backup);
  }
  return "an interrupted save of " + show(shown, save.target) +
         " left it torn; its old contents are in " + show(shown, save.backup);
}

}  // namespace belz::files
