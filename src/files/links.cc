/*
 * Walks a chain of symbolic links by hand, one lstat and readlink per hop, checking the owner rule
 * before each link is followed.
 */
#include "files/links.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "files/temporaries.h"

namespace belz::files::detail {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit before ELOOP

}  // namespace

bool may_follow(const std::string& link, const struct stat& link_status) {
  if (link_status.st_uid == ::geteuid()) return true;
  const std::string folder = folder_of(link);
  struct stat holder {};
  // A folder that cannot be looked at cannot be shown to be safe.
  if (::stat(folder.empty() ? "." : folder.c_str(), &holder) != 0) return false;
  // Mode 1777 counts as shared; 1770 or 0777 does not, so any link there is followed.
  const bool shared = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
  return !shared || holder.st_uid == link_status.st_uid;
}

Resolved resolve_links(std::string path) {
  Resolved r;
  // The 41st lookup must find the chain's end: 40 links resolve, one more gives ELOOP.
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    r.path = path;
    if (::lstat(path.c_str(), &r.st) != 0) {
      // A missing name is no error: path then says where a new file would go.
      r.error = errno == ENOENT ? 0 : errno;
      return r;
    }
    if (!S_ISLNK(r.st.st_mode)) {
      r.exists = true;
      return r;
    }
    if (!may_follow(path, r.st)) {
      Resolved refused;
      refused.refused_link = path;
      return refused;
    }
    r.through_link = true;
    std::vector<char> target(PATH_MAX + 1);
    ssize_t n = ::readlink(path.c_str(), target.data(), PATH_MAX);
    if (n < 0) {
      r.error = errno;
      return r;
    }
    std::string next(target.data(), static_cast<std::size_t>(n));
    // A relative target starts from the link's own folder: /a/b naming c/d gives /a/c/d.
    path = next.starts_with('/') ? next : folder_of(path) + next;
  }
  r.error = ELOOP;
  return r;
}

}  // namespace belz::files::detail
