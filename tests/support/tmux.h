// Drives a command in a real terminal: a detached tmux pane of its own, on a
// socket of its own, with the status line off so the pane has all its rows.
// Every wait polls the screen until what it waits for shows, up to a generous
// bound, so that a slow machine only makes a test slower.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace belz::testing {

using namespace std::chrono_literals;

// The path of the built program.
std::string program_path();
// True once the process has ended (gone, or lingering unreaped).
bool process_gone(int pid);
// Quotes a word for sh.
std::string shell_quote(std::string_view word);
// For a test that ends the terminal under the program: the leak check of a
// sanitizer build turned off. The check stops the process at its exit with
// SIGSTOP, and the SIGCONT that the kernel sends after a hang-up can cancel
// that stop: the checker then waits for ever. The options for the
// program's ASAN_OPTIONS, and a sh command that runs with them.
std::string options_without_leak_check();
std::string without_exit_leak_check(const std::string& command);
// The environment (NAME=value words, as env and sh take them) in which the
// built program is refused every thread it asks for, as a pids cgroup or a
// used-up RLIMIT_NPROC refuses it. A sanitizer build is let run with the
// refusing library loaded before its own.
std::vector<std::string> without_threads();

// Polls until done, up to a generous bound: the one way the tests wait for
// the program.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = 20s);
// For a program on a pseudo-terminal of the test's own: adds what it writes
// to the far end (master) to output until done, up to the same bound.
bool read_pty_until(int master, std::string& output, const std::function<bool()>& done);
// Starts the built program on a pseudo-terminal of the test's own, of the
// given size: its pid (-1 when it could not start), the far end in *master.
pid_t start_on_pty(unsigned short columns, unsigned short rows, int* master);
// From the main menu of a program so started: Q, then a key at the end
// screen. *output then holds what the program wrote from that key on, up
// to the main screen given back; gives the wait status, -1 for none.
int quit_on_pty(int master, pid_t pid, std::string* output);

class Tmux {
 public:
  // Runs the command with sh in a pane of the given size. The pane stays
  // after the command ends, so that its exit status can be read.
  explicit Tmux(const std::string& command, int width = 80, int height = 25);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Keys by tmux name ("Enter", "Up", "PageDown", "F5", "C-c", "Escape").
  void keys(const std::vector<std::string>& names);
  // Text typed as it stands.
  void type(std::string_view text);
  // Bytes sent to the program as they stand, as a terminal would send them
  // (escape sequences of other terminals, split sequences).
  void send_bytes(std::string_view bytes);
  // Text pasted, as a terminal passes a paste on: all of it in one write.
  void paste(std::string_view text);
  // The bytes of the file pasted the same way, for pastes too long for a
  // command line.
  void paste_file(const std::string& path);
  void resize(int width, int height);

  // The pane as it shows now, one string per row.
  std::vector<std::string> screen() const;
  std::string screen_text() const;
  // The cursor's column and row, counted from 1.
  std::pair<int, int> cursor() const;
  // A tmux format of the pane ("#{pane_title}", "#{alternate_on}"), expanded.
  std::string display(const std::string& format) const;
  // Bytes typed into the pane that its program has not read yet; -1 when
  // the pane's terminal cannot be asked.
  int unread_input() const;

  // Polls until the text stands somewhere on the screen.
  bool wait_for(std::string_view text, std::chrono::milliseconds bound = 20s) const;
  // Waits for the command to end and gives its exit status, or 128 plus
  // the signal that ended it.
  std::optional<int> wait_exit(std::chrono::milliseconds bound = 20s) const;
  // From the main menu: Q, then a key at the end screen; the program's exit
  // status, or nothing when the end screen or the exit never came.
  std::optional<int> quit_from_menu();
  // Ends the tmux server: the terminal goes away under the program.
  void kill();

 private:
  std::string tmux(const std::string& arguments) const;

  std::string socket_;
  std::string config_;
  bool alive_ = true;
};

}  // namespace belz::testing
