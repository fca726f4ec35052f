/*
 * Makes a save's temporary file, names it and keeps the name noted while the file may still need
 * removing. open_temporary gives an unnamed file, which name_temporary names later, or a named
 * one; both namings go through make_under_fresh_name, which journals a name, tries it and hands it
 * to TempName::set. TempName::forget ends the noting once the file is renamed away, and
 * TempName::remove unlinks the file first. Failures are told through errno.
 */
#include "files/temporaries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <functional>
#include <utility>

#include "platform/platform.h"
#include "signals/signals.h"

namespace belz::files::detail {
namespace {

// No name was made: the journal's note of one goes, errno kept.
bool unjournaled(TempName* name) {
  const int error = errno;
  name->journal.remove();
  errno = error;
  return false;
}

// Calls make(name) with fresh temporary names until one is not taken.
// make returns false with errno set; EEXIST asks for another name. Each
// name is journaled before make gives it (the file's device and inode, of
// fd, where it is open already), and the name made remembered in *name.
bool make_under_fresh_name(const std::string& folder, const std::string& base, int fd,
                           TempName* name, const std::function<bool(const std::string&)>& make) {
  struct stat st {};
  // Zeros stand for a file not made yet, and for one whose fstat failed.
  if (fd < 0 || ::fstat(fd, &st) != 0) st = {};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string path = temporary_name(folder, base);
    name->journal_name(path, st.st_dev, st.st_ino);
    if (make(path)) {
      name->set(std::move(path));
      return true;
    }
    // Only a taken name is worth another draw; any other error would meet the next name too.
    if (errno != EEXIST) return unjournaled(name);
  }
  errno = EEXIST;
  return unjournaled(name);
}

}  // namespace

std::string random_letters(std::size_t count) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string random(count, '\0');
  if (!platform::random_bytes(random.data(), count)) {
    // Without system randomness the process id, time and clock are mixed into the buffer, so that
    // two processes still tend to draw different names.
    const auto mixed = static_cast<unsigned long>(::getpid()) * 2654435761UL ^
                       static_cast<unsigned long>(::time(nullptr)) ^
                       static_cast<unsigned long>(::clock() & 0xffff);
    for (std::size_t i = 0; i < count; ++i) {
      random[i] = static_cast<char>(static_cast<unsigned char>(random[i]) ^
                                    (mixed >> (8 * (i % sizeof mixed))));
    }
  }
  std::string letters;
  // sizeof counts the closing NUL, hence 62 characters: byte 200 gives index 14, an 'o'.
  for (char r : random) letters += kLetters[static_cast<unsigned char>(r) % (sizeof kLetters - 1)];
  return letters;
}

std::string temporary_name(const std::string& folder, const std::string& base) {
  // At most 1 + 200 + 1 + 6 = 208 bytes follow the folder, below the usual limit of 255.
  // is_temporary_name builds the same start, so the two must change together.
  return folder + "." + base.substr(0, 200) + "." + random_letters(6);
}

bool is_temporary_name(const std::string& path, const std::string& folder,
                       const std::string& base) {
  const std::string start = folder + "." + base.substr(0, 200) + ".";
  // The exact length is checked first, so that the last six characters exist and lie wholly behind
  // the start.
  if (path.size() != start.size() + 6 || !path.starts_with(start)) return false;
  return std::all_of(path.end() - 6, path.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void TempName::journal_name(const std::string& name, dev_t dev, ino_t ino) {
  if (!target.empty()) (void)journal.pending(RecordKind::temporary, target, {name, dev, ino});
}

void TempName::set(std::string name) {
  path = std::move(name);
  // The member's own characters are handed over, so path must be filled first and stay unchanged
  // while the slot is held.
  slot = signals::remember_file(path.c_str());
}

// The slot becomes -1 as it is given up, so that a second call cannot give up the same slot again.
void TempName::forget() {
  signals::forget_file(std::exchange(slot, -1));
  path.clear();
  journal.remove();
}

void TempName::remove() {
  // Unlinked before it is forgotten: a signal between the two still finds the name noted.
  if (!path.empty()) ::unlink(path.c_str());
  forget();
}

int open_temporary(const std::string& folder, const std::string& base, bool named_only,
                   TempName* name) {
  if (!named_only) {
    const int fd = platform::open_unnamed_file(folder);
    // Only EOPNOTSUPP leads on to a named file; any other error is the folder's answer and goes to
    // the caller.
    if (fd >= 0 || errno != EOPNOTSUPP) return fd;
  }
  int fd = -1;
  make_under_fresh_name(folder, base, -1, name, [&fd](const std::string& path) {
    // O_EXCL makes a taken name fail with EEXIST, which asks for the next one, and never opens a
    // file or link already there.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    return fd >= 0;
  });
  // The journal's note now names the very file made.
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0) name->journal_name(name->path, st.st_dev, st.st_ino);
  return fd;
}

bool name_temporary(int fd, const std::string& folder, const std::string& base, TempName* name) {
  if (!name->path.empty()) return true;
  return make_under_fresh_name(folder, base, fd, name,
                               [&](const std::string& path) { return name_unnamed_as(fd, path); });
}

bool name_unnamed_as(int fd, const std::string& path) {
  return platform::name_unnamed_file(fd, path);
}

bool rename_where_free(const std::string& from, const std::string& to) {
  if (platform::rename_no_replace(from, to)) return true;
  // EEXIST ends here as well; only a missing system call leads to link, which also refuses a name
  // that is taken.
  if (errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  // Both names are the new file's now: the target is already complete.
  ::unlink(from.c_str());
  return true;
}

}  // namespace belz::files::detail
