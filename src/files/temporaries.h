// The temporary files of a save, beside its target; private to the files
// room. A temporary file is unnamed where the system offers that, so that a
// save which is killed leaves nothing; a named one is remembered in the
// table that the handlers of crash signals read, so that they remove it.
#pragma once

#include <sys/types.h>

#include <string>

#include "files/save_record.h"

namespace belz::files::detail {

// The folder part of a path, with its slash ("" for a bare name), and the
// name after the last slash.
std::string folder_of(const std::string& path);
std::string base_of(const std::string& path);

// How many fresh names are tried before a folder is taken to be full of
// names like them.
inline constexpr int kNameAttempts = 100;

// Letters and digits drawn at random, for names no one can guess.
std::string random_letters(std::size_t count);

// The one rule for a temporary file's name: hidden, beside `base` in
// `folder`, short enough for NAME_MAX whatever the target's name, ending in
// six random characters.
std::string temporary_name(const std::string& folder, const std::string& base);
// The path has that form.
bool is_temporary_name(const std::string& path, const std::string& folder, const std::string& base);

// The name a temporary file has while it has one, remembered so that a
// signal which ends the program at once removes it. Where `target` is set,
// the name is also journaled in the state folder before the file takes
// it (files/save_record.h), so that a start after a kill removes it.
struct TempName {
  std::string path;
  int slot = -1;
  std::string target;  // the file the temporary file is to replace
  SaveRecord journal;

  // The name is about to be the file's (dev and ino 0 while the file is
  // yet to be made): journaled where target is set. Best effort: a save
  // goes on where no state folder can be used, as it did before.
  void journal_name(const std::string& name, dev_t dev, ino_t ino);
  void set(std::string name);
  // The file has been renamed away or removed: nothing is left to remove.
  void forget();
  void remove();
};

// Opens a new temporary file (mode 0600, read and write) in the folder,
// for the file named base there: unnamed where the system offers that and
// named_only is false, else named and remembered in *name. -1 with errno
// set when no file can be created there.
int open_temporary(const std::string& folder, const std::string& base, bool named_only,
                   TempName* name);

// Gives an unnamed temporary file a fresh name beside base in folder, as
// the last step before it is renamed over the target. True when it has one
// (a named file already has); false with errno set.
bool name_temporary(int fd, const std::string& folder, const std::string& base, TempName* name);

// Gives an unnamed temporary file the name `path` itself, in one step, where
// no file has that name: a new file needs no temporary name and no rename.
// False with errno set (EEXIST when a file has taken the name).
bool name_unnamed_as(int fd, const std::string& path);

// Moves the named temporary file `from` to `to` only where no file has that
// name, in one step the system checks: a rename that does not replace, or,
// on a file system that does not offer one, a link and the removal of the
// old name. False with errno set (EEXIST when a file has the name).
bool rename_where_free(const std::string& from, const std::string& to);

}  // namespace belz::files::detail
