// One writer per target: the exclusive advisory lock (flock) a save holds
// on an existing target from its start to its end, as git's lockfile.c
// keeps two writers of one file apart; private to the files room.
#pragma once

#include <functional>
#include <string>

#include "files/give_up.h"
#include "files/status.h"

namespace belz::files::detail {

// Opens the regular file at path and locks it whole, waiting while another
// save holds it: `waiting` (when given) is called once, before the first
// wait. A file replaced under the wait (the other save renamed its new
// file over it) is opened and locked again, so that the lock is on the file
// the path names. The descriptor of the locked file; -1 with *why ok where
// the file system takes no such lock, which the save then does without;
// -1 with *why set when the wait was left for an ending signal or the
// GiveUp, or the file cannot be opened.
int lock_target(const std::string& path, const std::function<void()>& waiting,
                const GiveUp& give_up, Status* why);

}  // namespace belz::files::detail
