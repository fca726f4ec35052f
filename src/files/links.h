// Following the symbolic links at a save's name, as the program does
// itself to replace the file a link names; private to the files room.
#pragma once

#include <sys/stat.h>

#include <string>

namespace belz::files::detail {

// Where a chain of symbolic links ends: the file (existing or not) that
// writing to the name would reach.
struct Resolved {
  std::string path;
  bool exists = false;
  struct stat st {};
  // The name given is a symbolic link.
  bool through_link = false;
  // The errno of an lstat or readlink that failed (ELOOP past the kernel's
  // own count of links); 0 otherwise.
  int error = 0;
  // A link of the chain that is not followed (may_follow): the resolution
  // stopped there, and nothing else above is set.
  std::string refused_link;
};

Resolved resolve_links(std::string path);

// Whether the link, whose lstat is given, may be followed: the kernel's
// protected_symlinks rule, which a link the program reads itself escapes.
// A link in a folder that is sticky and writable by all (/tmp) is followed
// only when the caller owns it or the folder's owner does: another user's
// link planted there would otherwise have a save replace whatever file it
// names. Anywhere else every link is followed.
bool may_follow(const std::string& link, const struct stat& link_status);

}  // namespace belz::files::detail
