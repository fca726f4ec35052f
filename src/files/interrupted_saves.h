// What earlier runs left when they were killed in a save: the record of a
// copy over a file in place (a file of more links, of another owner, or in
// a folder where no file can be made) whose target may be torn, with a
// complete copy of its old contents under a name; and named temporary
// files. Both faces settle them at their start and tell the user, as an
// editor tells of a swap file.
//
// Nothing a record says is trusted: a file it names is removed only when
// it is the one the program made (the same device and inode, the caller's,
// under a name of the program's pattern), else left alone and the record
// set aside ("NAME.bad") with a note. A record whose process may still be
// running (its lock held, or its identity not proven ended) is left alone.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace belz::files {

struct InterruptedSave {
  std::string target;  // the file being saved, absolute
  std::string backup;  // its complete old contents, absolute
  // The save may still be running elsewhere (another host or container),
  // begun long ago: its record stays whatever is shown.
  bool maybe_running = false;
  std::string record;  // the record's path, removed once the user is told
};

struct StartReport {
  std::vector<InterruptedSave> saves;  // targets that may be torn
  std::vector<std::string> notes;      // each told once: what was set aside or removed
};

// Settles what runs that have ended left: a backup whose target is whole
// (new or old) goes silently, and so do partial backups and named
// temporary files (a note tells of one that held bytes). A save whose
// target may be torn is reported, and its record kept until told_to_user.
// Names in the notes are shown through `shown` (as they are, when none).
using NameShower = std::function<std::string(const std::string&)>;
StartReport look_for_interrupted_saves(const NameShower& shown = nullptr);

// The user has seen the report on a terminal: the record goes (the backup
// stays, the user's to take).
void told_to_user(const InterruptedSave& save);

// "an interrupted save of T left it torn; its old contents are in B".
std::string describe(const InterruptedSave& save, const NameShower& shown = nullptr);

}  // namespace belz::files
