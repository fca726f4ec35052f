// Helpers shared by the tests: a console on a script, temporary folders and
// file bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "state/state.h"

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

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace belz::testing

namespace belz::testing {

// True while the given thread of this process is blocked in poll, as /proc
// tells it: for a test that must act during a wait, not before it.
bool blocked_in_poll(int thread_id);

}  // namespace belz::testing
