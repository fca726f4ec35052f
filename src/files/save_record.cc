#include "files/save_record.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "files/descriptors.h"

namespace belz::files::detail {
namespace {

// How often a state folder that vanished under a record is made again.
constexpr int kFolderAttempts = 5;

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

// Each folder of the path made that is not there yet.
bool make_folders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

bool sync_folder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = ::fsync(dir) == 0;
  ::close(dir);
  return synced;
}

// Writes the file whole and synced under a name of its own, then renames
// it to `path`, so that a reader never sees half of it.
bool write_whole(const std::string& path, std::string_view bytes) {
  const std::string part = path + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool written = true;
  for (std::size_t at = 0; written && at < bytes.size();) {
    const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (put < 0 && errno == EINTR) continue;
    written = put > 0;
    if (written) at += static_cast<std::size_t>(put);
  }
  written = written && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(part.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(part.c_str());
    errno = error;
    return false;
  }
  return true;
}

std::string record_base() { return state_folder() + "save-" + std::to_string(::getpid()); }

}  // namespace

std::string state_folder() {
  std::string base = environment("XDG_STATE_HOME");
  // The XDG rule: a relative path there is to be ignored.
  if (!base.starts_with('/')) {
    const std::string home = home_folder();
    if (home.empty()) return {};
    base = home + "/.local/state";
  }
  while (base.size() > 1 && base.ends_with('/')) base.pop_back();
  return base + "/belzanthor/";
}

Status make_state_folder() {
  const std::string folder = state_folder();
  if (folder.empty()) return Status::failure("cannot find the state folder: HOME is not set");
  // Another run that ends its save may remove the folder just made.
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    if (make_folders(folder.substr(0, folder.size() - 1))) return Status::ok();
    if (errno != ENOENT) break;
  }
  return Status::from_errno("cannot make the state folder " + folder, errno);
}

std::string absolute_path(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::string here(PATH_MAX, '\0');
  if (::getcwd(here.data(), here.size()) == nullptr) return path;
  here.resize(std::char_traits<char>::length(here.c_str()));
  return (here == "/" ? here : here + "/") + path;
}

SaveRecord::~SaveRecord() { remove(); }

Status SaveRecord::pending(const std::string& target, const std::string& backup) {
  std::string bytes = absolute_path(target);
  bytes += '\0';
  bytes += absolute_path(backup);
  bytes += '\0';
  const std::string path = record_base() + ".pending";
  // Another run that ends its save removes the folder once it is empty: one
  // removed between its making and the record's is made again.
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    if (Status made = make_state_folder(); !made.is_ok()) return made;
    if (write_whole(path, bytes) && sync_folder(state_folder())) {
      path_ = path;
      return Status::ok();
    }
    if (errno != ENOENT) break;
  }
  return Status::from_errno("cannot record the save in " + state_folder(), errno);
}

Status SaveRecord::ready() {
  const std::string path = record_base() + ".ready";
  if (::rename(path_.c_str(), path.c_str()) != 0 || !sync_folder(state_folder())) {
    return Status::from_errno("cannot record the save in " + state_folder(), errno);
  }
  path_ = path;
  return Status::ok();
}

void SaveRecord::remove() {
  if (path_.empty()) return;
  ::unlink(std::exchange(path_, {}).c_str());
  remove_state_folder_if_empty();
}

void remove_state_folder_if_empty() {
  const std::string folder = state_folder();
  if (!folder.empty()) ::rmdir(folder.c_str());
}

}  // namespace belz::files::detail
