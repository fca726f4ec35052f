#include "files/interrupted_saves.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

#include "files/save_record.h"

namespace belz::files {
namespace {

// A record holds two paths: it is never longer than this.
constexpr std::size_t kRecordLimit = 2 * (PATH_MAX + 1);

struct Record {
  std::string name;  // in the state folder
  pid_t pid = 0;
  std::string phase;  // "pending", "ready", or "part" while written
};

// "save-PID.PHASE"; nothing for any other name.
std::optional<Record> parse_record_name(std::string_view name) {
  if (!name.starts_with("save-")) return std::nullopt;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string digits(name.substr(5, dot - 5));
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  Record record{std::string(name), static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10)),
                std::string(name.substr(dot + 1))};
  if (record.phase.ends_with(".part")) record.phase = "part";
  return record;
}

// A process that has ended but is not yet reaped by its parent ("Z" in
// /proc/PID/stat, after the name in parentheses) runs no more.
bool is_zombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && line.compare(name_end, 3, ") Z") == 0;
}

// A process of that number still runs (perhaps another user's, which the
// system will not let us signal).
bool still_runs(pid_t pid) {
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM) && !is_zombie(pid);
}

// The record's two paths; nothing when it cannot be read or is not whole.
std::optional<InterruptedSave> read_record(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string bytes(kRecordLimit, '\0');
  std::size_t used = 0;
  for (ssize_t got = 1; got > 0 && used < bytes.size(); used += static_cast<std::size_t>(got)) {
    got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) got = 0;
  }
  ::close(fd);
  bytes.resize(used);
  const std::size_t first = bytes.find('\0');
  if (first == std::string::npos || bytes.size() < first + 2 || bytes.back() != '\0') {
    return std::nullopt;
  }
  return InterruptedSave{bytes.substr(0, first), bytes.substr(first + 1, bytes.size() - first - 2)};
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// What a record of a process gone away leaves: its report, or nothing.
std::optional<InterruptedSave> settle(const std::string& folder, const Record& record) {
  const std::string path = folder + record.name;
  std::optional<InterruptedSave> save;
  if (record.phase != "part") save = read_record(path);
  // A pending backup was never complete, and the target was not touched.
  if (save && record.phase == "pending") {
    ::unlink(save->backup.c_str());
    save.reset();
  }
  if (save && !exists(save->backup)) save.reset();
  ::unlink(path.c_str());
  return save;
}

}  // namespace

std::vector<InterruptedSave> take_interrupted_saves() {
  std::vector<InterruptedSave> saves;
  const std::string folder = detail::state_folder();
  if (folder.empty()) return saves;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return saves;
  std::vector<Record> records;
  while (const dirent* entry = ::readdir(dir)) {
    std::optional<Record> record = parse_record_name(entry->d_name);
    if (record && !still_runs(record->pid)) records.push_back(*record);
  }
  ::closedir(dir);
  for (const Record& record : records) {
    if (std::optional<InterruptedSave> save = settle(folder, record)) saves.push_back(*save);
  }
  detail::remove_state_folder_if_empty();
  return saves;
}

std::string describe(const InterruptedSave& save) {
  return "an interrupted save of " + save.target + " left its old contents in " + save.backup;
}

}  // namespace belz::files
