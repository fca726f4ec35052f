// The records of saves in flight, kept in the user's state folder while a
// kill would leave a file the user did not have; private to the files
// room.
//
// The state folder is $XDG_STATE_HOME/belzanthor/, else
// ~/.local/state/belzanthor/, used only while it is the caller's own, not a
// symbolic link and not writable by others (as ssh refuses a loose ~/.ssh);
// else, or where it cannot be made (no writable home), a private folder of
// the caller's under $TMPDIR or /tmp, "belzanthor-UID", mode 0700, checked
// as tmux checks its socket folder.
//
// A record is one small file, "save-RANDOM.PHASE", written whole (and, for
// a backup, synced) before the file it names is given that name, and locked (flock) by the
// process that made it for as long as that process holds it. Its bytes are
// a first line "belzanthor-record-1" ended by a NUL, then fields
// "KEY=VALUE" each ended by a NUL: kind ("save", the backup of a copy-over,
// or "temporary", a named temporary file), the writer's identity (host,
// boot, pidns, pid, start; files/process_identity.h) and user id (uid), the
// file being saved (target, absolute), and the file the record answers for
// (file, absolute; dev and ino, 0 and 0 while it is not yet made), and for
// a backup the size and content sum of the target's new bytes (size, sum;
// 0 and "" for a temporary file), which tell a whole new target from a
// torn one. The
// phase of a backup: "pending" while it is written (the target untouched),
// "ready" once it is complete and synced (the target may be torn), "done"
// once the target is whole again. A temporary file is only "pending". A
// later start settles the records of runs that have ended
// (files/interrupted_saves.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/process_identity.h"
#include "files/status.h"

namespace belz::files::detail {

// The state folder to use, with its slash, made when it is not there yet:
// the user's where it is safe, else the private one under $TMPDIR. Fails,
// saying why, when neither can be used.
Status state_folder(std::string* folder);

// The user's state folder and the private fallback, with their slashes
// ("" for one whose place cannot be told).
std::string users_state_folder();
std::string fallback_state_folder();

// Why the folder may not hold records ("is a symbolic link", "belongs to
// another user", ...), or "" when it may. `strict`: not even readable by
// others, as the fallback in a shared folder must be.
std::string why_unsafe(const std::string& folder, bool strict);

// The absolute form of a path, for a record read from another folder.
std::string absolute_path(const std::string& path);

// A file a record answers for, as the program made it.
struct RecordedFile {
  std::string path;  // absolute
  dev_t dev = 0;
  ino_t ino = 0;  // 0 while the file is not yet made
};

enum class RecordKind { save, temporary };

// What the target is to hold once a copy over it is done.
struct NewContents {
  std::uint64_t size = 0;
  std::string sum;
};

// The sum of the first `size` bytes of the open file, the same for the
// same bytes in any run of this program; "" when they cannot all be read.
std::string content_sum(int fd, std::uint64_t size);

struct RecordBody {
  RecordKind kind = RecordKind::save;
  ProcessIdentity writer;
  uid_t uid = 0;
  std::string target;
  RecordedFile file;
  NewContents new_contents;
};

std::string encode(const RecordBody& body);
// Nothing for bytes that are not a whole record.
std::optional<RecordBody> decode(std::string_view bytes);

// No record is longer: two paths and a few numbers.
inline constexpr std::size_t kRecordLimit = 3 * 4096 + 1024;

class SaveRecord {
 public:
  SaveRecord() = default;
  SaveRecord(const SaveRecord&) = delete;
  SaveRecord& operator=(const SaveRecord&) = delete;
  ~SaveRecord();  // removes a record left

  // Writes the record of the file as "pending" in the state folder, synced
  // for a backup; a record this object held already is replaced by it.
  Status pending(RecordKind kind, const std::string& target, const RecordedFile& file,
                 const NewContents& new_contents = {});
  // The backup is complete and synced: the record says so, synced.
  Status ready();
  // The target is whole again: the backup may go.
  Status done();
  // The save is over: the record goes, and the state folder too when
  // nothing else is in it.
  void remove();
  // The target could not be made whole: the record stays, for a later
  // start to report.
  void keep();
  bool held() const { return fd_ >= 0; }

 private:
  Status advance(const char* phase);
  int fd_ = -1;
  std::string folder_;
  std::string path_;  // the record's name now
};

// Removes the state folder when it is empty; anything else is left.
void remove_state_folder_if_empty(const std::string& folder);

}  // namespace belz::files::detail
