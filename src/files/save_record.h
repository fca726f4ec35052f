// The record of a copy-over save in flight, kept in the user's state folder
// ($XDG_STATE_HOME/belzanthor/, else ~/.local/state/belzanthor/) while the
// target is overwritten in place; private to the files room.
//
// A record is one small file, "save-PID.pending" and then "save-PID.ready",
// holding the target's and the backup's absolute paths, each ended by a
// NUL. "pending": the backup named there is being written and the target is
// untouched. "ready": the backup is complete and synced, and the target may
// be torn until the record goes. A process that finds the record of one
// that no longer runs (files/interrupted_saves.h) removes a pending one with
// its backup, and reports a ready one once.
#pragma once

#include <string>

#include "files/status.h"

namespace belz::files::detail {

// The state folder, with its slash: "" when neither XDG_STATE_HOME (an
// absolute path) nor HOME tells where it is.
std::string state_folder();

// Makes the state folder (mode 0700, and its parents as needed) if it is
// not there yet.
Status make_state_folder();

// The absolute form of a path, for a record read from another folder.
std::string absolute_path(const std::string& path);

class SaveRecord {
 public:
  SaveRecord() = default;
  SaveRecord(const SaveRecord&) = delete;
  SaveRecord& operator=(const SaveRecord&) = delete;
  ~SaveRecord();  // removes a record left

  // Writes the pending record for the target and its backup, synced.
  Status pending(const std::string& target, const std::string& backup);
  // The backup is complete and synced: the record says so, synced.
  Status ready();
  // The save is over, whole or put back: the record goes, and the state
  // folder too when nothing else is in it.
  void remove();
  // The target could not be made whole: the record stays, for the next run
  // to report once this process has gone.
  void keep() { path_.clear(); }

 private:
  std::string path_;  // the record's name now, "" when there is none
};

// Removes the state folder when it is empty; anything else is left.
void remove_state_folder_if_empty();

}  // namespace belz::files::detail
