// Helpers shared by the tests: a console on a script, typed lines, temporary
// folders, file bytes and a file-size limit, the text convention of the readers.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/console.h"
#include "state/state.h"
#include "support/dos_text.h"
#include "support/scripted.h"

namespace belz::testing {

// The screen, one string per row, blanks trimmed.
std::vector<std::string> screen_rows(const console::Screen& screen);
// The whole screen as text, rows joined by line feeds, trailing blank rows
// dropped: for readable failure messages.
std::string screen_text(const console::Screen& screen);

// A console whose keys come from a script (a ScriptedBackend, or one made
// from it); the state commands share.
template <class Keys>
struct ScriptedSession {
  Keys keys;
  console::Console console{keys};
  state::SharedState state;

  // The screen as the user last saw it, one string per row, blanks trimmed.
  std::vector<std::string> rows() const { return screen_rows(keys.shown()); }
  std::string text() const { return screen_text(keys.shown()); }
};

using Session = ScriptedSession<console::ScriptedBackend>;

// Numbered lines of DOS text, each with a control character and a letter
// beyond ASCII, to at least the given size.
std::string numbered_dos_lines(std::size_t at_least);

// Lines typed at the keyboard, each ended by Enter. A key is typed the same
// way: its characters, then Enter.
std::string typed(std::initializer_list<std::string_view> lines);

// Runs a command over the script and expects it to stop at a wait for a key
// that the script does not hold: the screen shown then is the one to check.
// A command that runs to its end is a failure of the calling test.
void run_until_waiting(const std::function<void()>& command);

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of a name inside the folder, as a string.
  std::string operator/(std::string_view name) const;
  // Names of everything in the folder, sorted.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path path_;
};

// Makes the folder the current one for as long as the object lives.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path before_;
};

// The program's state folder while the object lives: XDG_STATE_HOME names
// a fresh folder, and is put back as it was after.
class StateFolder {
 public:
  StateFolder();
  ~StateFolder();
  StateFolder(const StateFolder&) = delete;
  StateFolder& operator=(const StateFolder&) = delete;

  // The program's own folder in it, where its records go.
  std::filesystem::path records() const { return home_.path() / "belzanthor"; }
  const std::filesystem::path& path() const { return home_.path(); }
  // Leaves the record of a copy-over save as a run that was killed leaves
  // it ("pending", "ready" or "done"), in the name of a process that has
  // ended, naming the backup as it is now (its device and inode, where it
  // is there); or the journal's record of a named temporary file. A
  // backup's record notes the new bytes the target was to hold, when
  // given. Gives the record's path.
  std::string leave_record(const std::string& phase, const std::string& target,
                           const std::string& backup, bool temporary = false,
                           const char* new_bytes = nullptr) const;

 private:
  TempDir home_;
  std::optional<std::string> before_;
};

// Holds the process to a file-size limit while it lives, so that a save
// fails part way. SIGXFSZ is ignored meanwhile, as the program ignores it,
// so that the write fails with EFBIG instead of ending the test.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int);
};

// The pairs of the text encrypted with the one key "@": XOR 0x40, then the
// marker step. Worked out here apart from the cipher's own code.
std::string encrypted_with_at(std::string_view text);

// Names of everything in the folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace belz::testing

namespace belz::testing {

// True while the given thread of this process is blocked in poll, as /proc
// tells it: for a test that must act during a wait, not before it.
bool blocked_in_poll(int thread_id);

// A FIFO made at a path, with a reader of the test's own from the start
// that takes all that is written into it on a thread of its own, so that a
// writer never waits for it nor finds it without a reader.
class FifoReader {
 public:
  explicit FifoReader(const std::filesystem::path& path);
  ~FifoReader();
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  // Everything written into the FIFO, once its writers are done.
  std::string taken();

 private:
  void take_all();
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::string bytes_;
  std::thread reader_;
};

// The same for the main thread of a child process of this one.
bool program_blocked_in_poll(int pid);

}  // namespace belz::testing
