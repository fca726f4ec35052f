// What a file is besides its bytes (owner, group, mode, extended
// attributes), as a save gives it to the file that replaces another;
// private to the files room.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace belz::files::detail {

// The mode a plain creat(name, 0666) would give, read without changing the
// process's umask.
mode_t new_file_mode();

// Gives the file open as fd what the file `from` (whose stat is `old`)
// has, so that a rename of fd's file over it changes nothing but the bytes.
// False when any of it cannot be given.
bool take_over_identity(int fd, const std::string& from, const struct stat& old);

}  // namespace belz::files::detail
