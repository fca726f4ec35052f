#include "cli/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {

namespace {

constexpr int kHung = -2;

// The exit status of the program, waited for up to the tests' bound.
int bounded_status(pid_t pid) {
  int wait_status = 0;
  if (!eventually([&] { return ::waitpid(pid, &wait_status, WNOHANG) == pid; })) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &wait_status, 0);
    return kHung;
  }
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

std::vector<std::string> program_words(const std::vector<std::string>& args) {
  std::vector<std::string> words = {program_path()};
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// Where the program's standard output goes: a file read back afterwards,
// the path given, or the descriptor given.
struct StandardOutput {
  std::string path;
  int fd = -1;
};

// The program is started with the signals the tests send it, or its output
// meets, as a shell at a terminal gives them: a test run started from a
// script's background has SIGINT and SIGQUIT ignored, one started by some
// runners SIGPIPE, and the program would keep ignoring them.
sigset_t signals_to_default() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&set, sig);
  return set;
}

void take_default_signals() {
  const sigset_t defaulted = signals_to_default();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&defaulted, sig) == 1) ::signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

ProgramResult spawned(std::vector<std::string> words, const std::string& input, int closed,
                      const std::filesystem::path& folder, const StandardOutput& to = {}) {
  TempDir io;
  write_bytes(io / "in", input);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (io / "in").c_str(), O_RDONLY, 0);
  if (to.fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, to.fd, 1);
  } else {
    const std::string out = to.path.empty() ? std::string(io / "out") : to.path;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, 2, (io / "err").c_str(), O_WRONLY | O_CREAT, 0600);
  if (closed >= 0) posix_spawn_file_actions_addclose(&actions, closed);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // A new session: no controlling terminal, so the keys can never be asked.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  const sigset_t defaulted = signals_to_default();
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaulted);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  ProgramResult result;
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0) {
    result.status = bounded_status(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (to.fd < 0 && to.path.empty()) result.out = read_bytes(io / "out");
  result.err = read_bytes(io / "err");
  return result;
}

}  // namespace

ProgramResult run_program(const std::vector<std::string>& args, const std::string& input,
                          const std::filesystem::path& folder) {
  return spawned(program_words(args), input, -1, folder);
}

ProgramResult run_program_writing_to(const std::vector<std::string>& args, const std::string& input,
                                     const std::string& out_path,
                                     const std::filesystem::path& folder) {
  return spawned(program_words(args), input, -1, folder, {out_path});
}

ProgramResult run_program_into_broken_pipe(const std::vector<std::string>& args,
                                           const std::string& input,
                                           const std::filesystem::path& folder,
                                           bool pipe_signal_ignored) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  ::close(ends[0]);
  std::vector<std::string> words = program_words(args);
  if (pipe_signal_ignored) {
    words.insert(words.begin(), {"/bin/sh", "-c", "trap '' PIPE && exec \"$0\" \"$@\""});
  }
  ProgramResult result = spawned(std::move(words), input, -1, folder, {"", ends[1]});
  ::close(ends[1]);
  return result;
}

ProgramResult run_command(std::vector<std::string> words, const std::string& input,
                          const std::filesystem::path& folder) {
  return spawned(std::move(words), input, -1, folder);
}

pid_t start_program(const std::filesystem::path& folder, const std::vector<std::string>& args,
                    int* err, const std::string& err_file, int* in) {
  int pipe_ends[2] = {-1, -1};
  int input_ends[2] = {-1, -1};
  if (err != nullptr && ::pipe2(pipe_ends, O_CLOEXEC) != 0) return -1;
  if (in != nullptr && ::pipe2(input_ends, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> words = program_words(args);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    take_default_signals();
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(in != nullptr ? input_ends[0] : null, 0);
    ::dup2(null, 1);
    const int into = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(err != nullptr ? pipe_ends[1] : into, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (err != nullptr) {
    ::close(pipe_ends[1]);
    *err = pipe_ends[0];
  }
  if (in != nullptr) {
    ::close(input_ends[0]);
    *in = input_ends[1];
  }
  return child;
}

int program_status(pid_t pid) { return bounded_status(pid); }

int files_held_in(pid_t pid, const std::filesystem::path& folder) {
  const std::string inside = std::filesystem::canonical(folder).string() + "/";
  std::error_code error;
  // A file may be open on more than one descriptor.
  std::set<std::string> held;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (!error && target.starts_with(inside)) held.insert(target);
  }
  return static_cast<int>(held.size());
}

bool write_and_close(int fd, const std::string& bytes) {
  const bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && whole;
}

bool eventually_says(int err, const std::string& wanted, std::string* said) {
  return eventually([&] {
    pollfd ready{err, POLLIN, 0};
    char bytes[256];
    while (::poll(&ready, 1, 0) == 1) {
      const ssize_t got = ::read(err, bytes, sizeof bytes);
      if (got <= 0) break;
      said->append(bytes, static_cast<std::size_t>(got));
    }
    return *said == wanted;
  });
}

ProgramResult run_program_closing(const std::vector<std::string>& args, int closed,
                                  const std::filesystem::path& folder) {
  return spawned(program_words(args), "", closed, folder);
}

}  // namespace belz::testing
