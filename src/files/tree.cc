/*
 * Walks a tree and hands each regular file to a callback, folder by folder. walk_regular_files
 * settles what the root is, then walk_folder lists a folder through names_in, sorts it and calls
 * itself for each subfolder. Faults are reported and passed over, and the stop question is asked
 * before each name.
 */
#include "files/tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace belz::files {
namespace {

struct Walk {
  const std::function<void(const std::string&)>& file;
  const std::function<void(const Status&)>& fault;
  const std::function<bool()>& stop;
};

// The names in a folder but . and .., sorted; false, errno set, when it
// cannot be read.
bool names_in(const std::string& folder, std::vector<std::string>* names) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  const int read_errno = errno;
  ::closedir(dir);
  std::sort(names->begin(), names->end());
  errno = read_errno;
  return read_errno == 0;
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

void walk_folder(const std::string& folder, const Walk& walk) {
  std::vector<std::string> names;
  // A listing that breaks off halfway counts as unread: none of its names are walked.
  if (!names_in(folder, &names)) {
    walk.fault(Status::posix(Action::read, folder, errno));
    return;
  }
  for (const std::string& name : names) {
    // Leaves this folder only; each outer folder asks again, so stop must stay true.
    if (walk.stop()) return;
    const std::string path = joined(folder, name);
    struct stat st {};
    // lstat sees a link itself, which is neither folder nor regular file, whereas the root is
    // looked up with stat.
    if (::lstat(path.c_str(), &st) != 0) {
      walk.fault(Status::posix(Action::open, path, errno));
    } else if (S_ISDIR(st.st_mode)) {
      walk_folder(path, walk);
    } else if (S_ISREG(st.st_mode)) {
      walk.file(path);
    }
  }
}

}  // namespace

void walk_regular_files(const std::string& root,
                        const std::function<void(const std::string&)>& file,
                        const std::function<void(const Status&)>& fault,
                        const std::function<bool()>& stop) {
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) {
    fault(Status::posix(Action::open, root, errno));
  } else if (S_ISDIR(st.st_mode)) {
    walk_folder(root, Walk{file, fault, stop});
  } else if (S_ISREG(st.st_mode)) {
    file(root);
  }
}

}  // namespace belz::files
