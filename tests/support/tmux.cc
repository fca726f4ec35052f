/*
 * Drives the built program in a real terminal, either inside a private tmux server or directly on
 * a pseudo-terminal. Each Tmux method becomes one or more tmux commands run through the shell, and
 * its answers are parsed from their output. Since the program works on its own time, waiting is
 * done by eventually(), which repeats a check until it holds or the bound passes. The exit status
 * comes from tmux, or from /proc while the process is unreaped.
 */
#include "support/tmux.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

namespace belz::testing {

namespace {

// Gives what the command wrote to its standard output. The exit status is dropped, so a command
// that fails without output looks like one with nothing to say.
std::string run_shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

std::string hex_keys(std::string_view bytes) {
  std::string words;
  char hex[8];
  for (char byte : bytes) {
    // Escape and "[" become " 0x1b 0x5b"; the cast keeps bytes from 0x80 up from being widened as
    // negative numbers.
    std::snprintf(hex, sizeof hex, " 0x%02x", static_cast<unsigned char>(byte));
    words += hex;
  }
  return words;
}

}  // namespace

bool process_gone(int pid) {
  // Signal 0 sends nothing and just checks that the process exists. A refusal for lack of
  // permission means that it does, hence the test for ESRCH.
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  // A process whose parent went away may linger unreaped: it has ended.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string number, name, state;
  stat >> number >> name >> state;
  return state == "Z";
}

std::string program_path() { return BELZ_PROGRAM; }

// Keeps the options already set and appends to them: "a=1" becomes "a=1:detect_leaks=0".
std::string options_without_leak_check() {
  const char* options = std::getenv("ASAN_OPTIONS");
  return (options != nullptr && *options != '\0' ? std::string(options) + ":" : "") +
         "detect_leaks=0";
}

std::string without_exit_leak_check(const std::string& command) {
  return "export ASAN_OPTIONS=" + shell_quote(options_without_leak_check()) + "; " + command;
}

// NAME=value settings for the program's environment. AddressSanitizer stops at startup when
// another library is loaded ahead of its runtime, as a preloaded one is, so that check is turned
// off.
std::vector<std::string> without_threads() {
  const char* options = std::getenv("ASAN_OPTIONS");
  return {
      std::string("LD_PRELOAD=") + BELZ_NO_THREADS,
      "ASAN_OPTIONS=" + (options != nullptr && *options != '\0' ? std::string(options) + ":" : "") +
          "verify_asan_link_order=0"};
}

std::string shell_quote(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoting is closed, a quote is added
      // with a backslash, and it is opened again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

Tmux::Tmux(const std::string& command, int width, int height) {
  static std::atomic<int> counter{0};
  // The process id and the counter give each object a server of its own, also when several test
  // processes run at once.
  socket_ = "belz-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  config_ = "/tmp/" + socket_ + ".conf";
  // The temporary stream closes at the end of the statement, so the settings are on disk before
  // tmux reads them. remain-on-exit keeps the pane after the program ends, which wait_exit needs
  // to ask for its status.
  std::ofstream(config_) << "set -g status off\nset -g remain-on-exit on\n"
                         << "set -g default-terminal tmux-256color\nset -sg escape-time 0\n";
  tmux("new-session -d -s main -x " + std::to_string(width) + " -y " + std::to_string(height) +
       " " + shell_quote(command));
}

Tmux::~Tmux() {
  kill();
  unlink(config_.c_str());
}

std::string Tmux::tmux(const std::string& arguments) const {
  return run_shell("tmux -L " + socket_ + " -f " + config_ + " " + arguments + " 2>/dev/null");
}

// tmux looks these words up as key names, such as Enter; type() passes -l so that its text is
// taken literally.
void Tmux::keys(const std::vector<std::string>& names) {
  std::string words;
  for (const auto& name : names) words += " " + shell_quote(name);
  tmux("send-keys -t main" + words);
}

void Tmux::type(std::string_view text) { tmux("send-keys -t main -l " + shell_quote(text)); }

void Tmux::send_bytes(std::string_view bytes) {
  if (!bytes.empty()) tmux("send-keys -t main -H" + hex_keys(bytes));
}

void Tmux::paste(std::string_view text) {
  tmux("set-buffer -b belz-paste -- " + shell_quote(text));
  // -d deletes the buffer once it is pasted.
  tmux("paste-buffer -d -b belz-paste -t main");
}

void Tmux::paste_file(const std::string& path) {
  tmux("load-buffer -b belz-paste " + shell_quote(path));
  tmux("paste-buffer -d -b belz-paste -t main");
}

void Tmux::resize(int width, int height) {
  tmux("resize-window -t main -x " + std::to_string(width) + " -y " + std::to_string(height));
}

std::vector<std::string> Tmux::screen() const {
  std::vector<std::string> rows;
  std::istringstream lines(tmux("capture-pane -p -t main"));
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

std::string Tmux::screen_text() const { return tmux("capture-pane -p -t main"); }

std::pair<int, int> Tmux::cursor() const {
  std::istringstream words(tmux("display -p -t main '#{cursor_x} #{cursor_y}'"));
  int x = -1, y = -1;
  words >> x >> y;
  // tmux counts from 0 and the result from 1, so the top left corner is {1, 1}. When tmux gives no
  // answer the result is {0, 0}, which is no position on the screen.
  return {x + 1, y + 1};
}

std::string Tmux::display(const std::string& format) const {
  std::string value = tmux("display -p -t main " + shell_quote(format));
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

bool read_pty_until(int master, std::string& output, const std::function<bool()>& done) {
  // Reading goes on during the wait, as a program whose terminal output is not taken would block
  // in its write. Each round takes at most one block and then checks again.
  return eventually([&] {
    pollfd in{master, POLLIN, 0};
    char buffer[4096];
    if (::poll(&in, 1, 10) > 0) {
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got > 0) output.append(buffer, static_cast<std::size_t>(got));
    }
    return done();
  });
}

pid_t start_on_pty(unsigned short columns, unsigned short rows, int* master) {
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  // The size is set before the program starts, so it finds it at its first look. Only the parent
  // gets past the branch below, since the child either becomes the program or exits with 127.
  const pid_t pid = ::forkpty(master, nullptr, nullptr, &size);
  if (pid == 0) {
    ::execl(program_path().c_str(), program_path().c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

int quit_on_pty(int master, pid_t pid, std::string* output) {
  auto read_until = [&](std::string_view text) {
    return read_pty_until(master, *output, [&] { return output->find(text) != std::string::npos; });
  };
  if (::write(master, "q", 1) != 1 || !read_until("Hit any key to exit...")) return -1;
  // Cleared so that the next search sees only what comes after the second key.
  output->clear();
  // This sequence leaves the alternate screen.
  if (::write(master, "k", 1) != 1 || !read_until("\x1b[?1049l")) return -1;
  int status = 0;
  // The raw wait status is given, not the exit code: an exit with 1 comes back as 256 on Linux.
  return ::waitpid(pid, &status, 0) == pid ? status : -1;
}

int Tmux::unread_input() const {
  const std::string tty = display("#{pane_tty}");
  // O_NOCTTY keeps the pane's terminal from becoming the controlling terminal of the test.
  const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int unread = -1;
  if (::ioctl(fd, FIONREAD, &unread) != 0) unread = -1;
  ::close(fd);
  return unread;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    // Checked before the clock, so the condition is tried at least once, even with a bound of
    // zero.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

bool Tmux::wait_for(std::string_view text, std::chrono::milliseconds bound) const {
  return eventually([&] { return screen_text().find(text) != std::string::npos; }, bound);
}

namespace {

// The wait status of a process that has ended but is not yet reaped, as
// Linux shows it in field 52 of /proc/<pid>/stat.
std::optional<int> zombie_status(const std::string& pid) {
  std::ifstream file("/proc/" + pid + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), {});
  // The name stands in parentheses and may itself hold blanks or a parenthesis, so the fields are
  // counted from the last one.
  std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(name_end + 1));
  std::vector<std::string> after_name{std::istream_iterator<std::string>(fields), {}};
  // Index 0 here is field 3, the state, so field 52 is index 49 and at least 50 entries are
  // needed.
  if (after_name.size() < 50 || after_name[0] != "Z") return std::nullopt;
  int status = std::stoi(after_name[49]);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // As a shell reports it: signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

}  // namespace

std::optional<int> Tmux::wait_exit(std::chrono::milliseconds bound) const {
  std::optional<int> status;
  // tmux marks the pane dead when the terminal closes, a moment before it
  // reaps the command; now and then (tmux 3.3a) it never does, and the
  // status is to be read from the unreaped process instead.
  eventually(
      [&] {
        // The x before each value keeps an empty one from vanishing as a word. "1 x3 x 4321" is an
        // exit with 3, and "1 x x 4321" a dead pane whose status tmux does not know.
        std::istringstream words(
            tmux("display -p -t main '#{pane_dead} x#{pane_dead_status} x#{pane_dead_signal} "
                 "#{pane_pid}'"));
        std::string dead, code, signal, pid;
        words >> dead >> code >> signal >> pid;
        if (dead != "1") return false;
        if (code.size() > 1) {
          status = std::stoi(code.substr(1));
        } else if (signal.size() > 1) {
          status = 128 + std::stoi(signal.substr(1));
        } else {
          status = zombie_status(pid);
        }
        // A dead pane without a status yet is asked again until the bound passes.
        return status.has_value();
      },
      bound);
  return status;
}

std::optional<int> Tmux::quit_from_menu() {
  type("q");
  if (!wait_for("Hit any key to exit...")) return std::nullopt;
  type("k");
  return wait_exit();
}

void Tmux::kill() {
  // The destructor calls this too, so after an explicit kill() the server is not told twice.
  if (!alive_) return;
  alive_ = false;
  tmux("kill-server");
}

}  // namespace belz::testing
