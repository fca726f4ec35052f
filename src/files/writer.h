// Writing a file safely: a save completes whole or leaves the earlier file
// as it was. Text is written with each line feed as carriage return and
// line feed, and nothing added at the end.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "files/flush_group.h"
#include "files/give_up.h"
#include "files/status.h"

namespace belz::files {

// How a save is made.
struct WriteOptions {
  // A named temporary file even where the system offers unnamed ones, as on
  // file systems that do not.
  bool named_temporary = false;
  // The save makes a new file and never replaces one, as gzip and cp -n
  // write: create fails when a regular file has the name, and commit names
  // the new file only where no file stands at that moment, the system
  // itself checking in the step that names it (a link, or a rename that
  // does not replace). A symbolic link that leads nowhere has the name
  // taken as much as a file, as an exclusive create finds it, and is
  // refused the same way. A file that took the name since create is left
  // as it is, and the save fails with EEXIST (Action::replace). A device or
  // FIFO is written into as ever: nothing is replaced there.
  bool no_replace = false;
  // When given, a save that names a new file leaves its folder to the
  // caller, adding it here, to be synced (sync_folder) once a run of
  // saves has been named: each new file is still synced before it takes its
  // name, and the names then reach the disk together.
  std::set<std::string>* unsynced_folders = nullptr;
  // The permission bits of a file that is not there yet (an output given
  // its input's, as gzip gives them); the umask's when none.
  std::optional<unsigned> new_file_mode = std::nullopt;
  // Another save holds the target: told once, before this one waits for
  // it to end (a line on the screen or standard error).
  std::function<void()> waiting = nullptr;
  // What that wait may be left for besides an ending signal (Esc).
  GiveUp wait_give_up = {};
};

// Writes one file so that nothing is ever lost. The bytes go into a new
// temporary file in the target's folder (mode 0600 while written), or, for
// an existing file in a folder where no file can be made, in the user's
// state folder ($XDG_STATE_HOME/belzanthor/, else
// ~/.local/state/belzanthor/): an unnamed one where the system offers
// that, so that a save that is killed leaves nothing, else a hidden named
// one that the handlers of crash signals remove. On commit the target is
// replaced (unless WriteOptions::no_replace, which only names new files) in
// one of two ways:
// - renamed over, when that is invisible: there is no target yet, or it is
//   a regular file of one link whose owner and group the new file can be
//   given. The new file takes its owner, mode and extended attributes
//   (ACLs, security labels) first, and is synced; the folder is synced.
//   An unnamed file with no target yet is given the target's name itself,
//   in one step, with no temporary name.
// - copied over otherwise (a file of more links, of another owner, with
//   attributes the new file cannot be given, in a folder where no file can
//   be made, or one the system will not rename over, such as a file mounted
//   there): the target keeps its inode, links, owner, mode and attributes.
//   Its old bytes are first copied into a named backup file, beside it
//   where the folder takes new files, else in the state folder, and synced;
//   the new ones are then written from its start, it is cut to their length
//   and synced, and on any failure the old bytes are put back and it is cut
//   to its old length. The backup goes once the target is whole again.
//   While it lives, a record in the state folder names the target and the
//   backup, so that a run killed with the target torn is reported by the
//   next (files/interrupted_saves.h). A copy-over fails before the target
//   is touched when that record cannot be made.
// An existing regular target is locked (flock, exclusive) from create to
// the end of commit, whichever way it is replaced, so that two saves of one
// file never interleave: a second save waits in create until the first is
// over (see WriteOptions::waiting), and fails, with nothing written, when
// that wait is left for an ending signal or the GiveUp given.
// A save may read its input from the file it replaces while it writes:
// that file is read only at commit, once every new byte is in the
// temporary file.
// Until commit, and on any failure, an earlier file of that name stays as
// it was, and no temporary file is left; a writer that is destroyed
// uncommitted removes its temporary file. A target that exists and is not a
// regular file (a device such as /dev/null, a FIFO) is written to directly,
// unless it is a terminal, which is refused. A symbolic link is followed:
// the file it points to is replaced, the link kept; but a link in a folder
// that is sticky and writable by all (/tmp) is followed only when the
// caller or the folder's owner owns it, as the kernel's protected_symlinks
// rule has it, and another user's there is refused with a line naming it
// (Action::write). A file-size limit or a
// FIFO whose reader went away makes a write fail once signals::install()
// has made the program ignore SIGXFSZ and SIGPIPE.
//
// A write that would wait for a FIFO or a device waits beside the ending
// signal and the GiveUp given; an ending signal (noted before a write, in
// its wait or during the sync of commit) or a GiveUp that says so abandons
// the save, which then fails at once. A temporary file is written behind:
// its data goes to the disk as the save runs, some tens of MiB behind the
// last write, so that commit's sync is short. Past its first MiB a save
// into a temporary file is written in whole MiBs, on a thread of its own
// (which blocks the signals but the crash ones) while the caller makes the
// next bytes, or by the caller itself where no thread can be had: a
// write that fails there fails the caller's next write or the commit, as
// one of the caller's own would, and an ending signal still abandons the
// save within a MiB of writes.
class SafeWriter {
 public:
  // Fails (nullopt, with the reason in *why when given) when the target is a
  // folder, names a folder that does not exist, is an existing file this
  // user may not write, is a terminal, is a FIFO no program reads, or no
  // temporary file can be created where one is needed; nothing is then
  // created or changed. The first form takes the default options.
  static std::optional<SafeWriter> create(const std::string& path, Status* why = nullptr);
  static std::optional<SafeWriter> create(const std::string& path, const WriteOptions& options,
                                          Status* why = nullptr);

  SafeWriter(SafeWriter&&) noexcept;
  SafeWriter& operator=(SafeWriter&&) noexcept;
  ~SafeWriter();

  // What a write that has to wait may be left for, from now on.
  void give_up_when(GiveUp give_up);
  // True once a write or the sync was abandoned for an ending signal or the
  // GiveUp; the save has then failed.
  bool abandoned() const;

  // Writes the bytes as they are. False once any write has failed; later
  // writes then do nothing and commit reports the failure.
  bool write(std::string_view bytes);
  // Writes text: each line feed as carriage return and line feed.
  bool write_text(std::string_view text);
  // Completes the file as described above. Any failure leaves the earlier
  // file untouched and no temporary file behind. Only the first call does
  // anything; later calls and writes fail.
  Status commit();
  // Writes out what is buffered and starts it on its way to the disk,
  // without waiting. False once a write has failed; commit then reports it.
  bool send();
  // Readies a new file for a commit that only names it: writes out what is
  // buffered, gives the file its owner and mode, and has it join the group,
  // whose one flush then makes it durable with the others (a run of many
  // saves readies a batch so, after each one's last write). Once the
  // group's flush has succeeded, commit names the file without a sync of
  // its own; when the flush failed or never came, commit syncs it first, as
  // it would have. False when it cannot be readied so (a copy over, a
  // device, a failed write); commit then does what it would have done.
  bool ready_for(FlushGroup& group);

 private:
  struct State;
  explicit SafeWriter(std::unique_ptr<State> state);
  static bool open_device(State& state, const std::string& path, Status* why);
  static bool open_temporary_file(State& state, const std::string& path, bool exists, Status* why);
  std::unique_ptr<State> state_;
};

// Syncs the folder, so that the names given in it reach the disk; false
// with errno set.
bool sync_folder(const std::string& folder);

// A whole save of text in one call: SafeWriter, write_text, commit.
Status save_text_file(const std::string& path, std::string_view text,
                      const WriteOptions& options = {});

}  // namespace belz::files
