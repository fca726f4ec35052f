#include "files/temporaries.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <utility>

#include "signals/signals.h"

namespace belz::files::detail {
namespace {

// Calls make(name) with fresh temporary names until one is not taken.
// make returns false with errno set; EEXIST asks for another name. The name
// made is remembered in *name.
bool make_under_fresh_name(const std::string& folder, const std::string& base, TempName* name,
                           const std::function<bool(const std::string&)>& make) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string path = temporary_name(folder, base);
    if (make(path)) {
      name->set(std::move(path));
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// An unnamed file is given its name through /proc; without /proc mounted
// only a privileged process could, so a named file is made instead.
bool unnamed_files_can_be_named() { return ::access("/proc/self/fd", X_OK) == 0; }

}  // namespace

std::string temporary_name(const std::string& folder, const std::string& base) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
    const auto mixed = static_cast<unsigned long>(::getpid()) * 2654435761UL ^
                       static_cast<unsigned long>(::time(nullptr));
    for (std::size_t i = 0; i < sizeof random; ++i) {
      random[i] = static_cast<unsigned char>(random[i] ^ (mixed >> (8 * i)));
    }
  }
  std::string name = folder + "." + base.substr(0, 200) + ".";
  for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void TempName::set(std::string name) {
  path = std::move(name);
  slot = signals::remember_file(path.c_str());
}

void TempName::forget() {
  signals::forget_file(std::exchange(slot, -1));
  path.clear();
}

void TempName::remove() {
  if (!path.empty()) ::unlink(path.c_str());
  forget();
}

int open_temporary(const std::string& folder, const std::string& base, bool named_only,
                   TempName* name) {
  if (!named_only && unnamed_files_can_be_named()) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Only these say that the file system (or kernel) lacks unnamed files.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
  }
  int fd = -1;
  make_under_fresh_name(folder, base, name, [&fd](const std::string& path) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    return fd >= 0;
  });
  return fd;
}

bool name_temporary(int fd, const std::string& folder, const std::string& base, TempName* name) {
  if (!name->path.empty()) return true;
  return make_under_fresh_name(folder, base, name,
                               [&](const std::string& path) { return name_unnamed_as(fd, path); });
}

bool name_unnamed_as(int fd, const std::string& path) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  int linked = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
  // Without /proc, a privileged process may still name it directly.
  if (linked != 0 && errno != EEXIST) {
    linked = ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
  }
  return linked == 0;
}

bool rename_where_free(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only these say that the file system (or kernel) lacks the flag.
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  // Both names are the new file's now: the target is already complete.
  ::unlink(from.c_str());
  return true;
}

}  // namespace belz::files::detail
