/*
 * Makes a small tmpfs that tests can run out of space on. The process first moves into a mount
 * namespace it keeps until it exits; each disk then mounts on its own temporary folder and is
 * detached when the object goes. Filling is done by writing one file until the kernel answers
 * ENOSPC, and giving space back by cutting that file's end off.
 */
#include "full_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace belz::testing {

namespace {

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // The stream buffers, so a refusal by the kernel shows only once flushed.
  return static_cast<bool>(out.flush());
}

// Outside a user namespace only root may make a mount namespace; inside a
// new one the user is root of his own, where the kernel allows that.
bool enter_mount_namespace(std::string* why) {
  // Set only after full success, as a second unshare would be needless.
  static bool entered = false;
  if (entered) return true;
  if (::unshare(CLONE_NEWNS) != 0) {
    // Read before the unshare: until the maps are written, the new namespace reports the overflow
    // ids instead.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      *why = std::string("cannot make a private mount namespace: ") + std::strerror(errno);
      return false;
    }
    // Without privilege, the kernel accepts a gid_map only once setgroups is denied.
    write_file("/proc/self/setgroups", "deny");
    if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      *why = "cannot map this user into a user namespace";
      return false;
    }
  }
  // Mounts made from here on stay in this namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    *why = std::string("cannot make the mounts private: ") + std::strerror(errno);
    return false;
  }
  entered = true;
  return true;
}

}  // namespace

std::unique_ptr<FullDisk> FullDisk::mount(std::string* why, int kilobytes) {
  if (!enter_mount_namespace(why)) return nullptr;
  std::unique_ptr<FullDisk> disk(new FullDisk());
  const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0700";
  if (::mount("belz-full", disk->path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
    *why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return nullptr;
  }
  // Stays false after a failed mount, so the destructor detaches nothing.
  disk->mounted_ = true;
  return disk;
}

FullDisk::~FullDisk() {
  if (mounted_) ::umount2(path().c_str(), MNT_DETACH);
}

bool FullDisk::put_then_fill(std::string_view name, std::string_view bytes) const {
  write_bytes(*this / name, bytes);
  // Reading back catches a file cut short for lack of room.
  if (read_bytes(*this / name) != bytes) return false;
  return fill_leaving(0);
}

bool FullDisk::fill_leaving(std::size_t bytes) const {
  int fd = ::open((*this / ".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string block(4096, 'f');
  std::size_t size = 1;
  // Down to single bytes, so that not even a small file finds room.
  while (size > 0) {
    // A short write also halves the size, though its bytes stay in the file. A failed single byte
    // brings size to 0 and leaves its errno for the check below.
    size = block.size();
    while (size > 0 && ::write(fd, block.data(), size) != static_cast<ssize_t>(size)) size /= 2;
  }
  bool full = errno == ENOSPC;
  struct stat st {};
  if (full && bytes > 0) {
    full = ::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= bytes &&
           ::ftruncate(fd, st.st_size - static_cast<off_t>(bytes)) == 0;
  }
  ::close(fd);
  return full;
}

std::vector<std::pair<std::string, std::string>> FullDisk::contents() const {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : folder_.names())
    files.emplace_back(name, read_bytes(*this / name));
  return files;
}

}  // namespace belz::testing
