// The program: with no arguments the main menu on the real terminal, with
// any the command line, which never takes the terminal over. Descriptors 0,
// 1 and 2 are made open first, then the signals set up, before the terminal
// is taken. The terminal is given
// back on every way out; a signal that ended the run is raised again once
// it is (and once the command line's files are cleaned up), so the parent
// sees how the program ended.
#include <fcntl.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "shell/shell.h"
#include "signals/signals.h"
#include "terminal/terminal.h"
#include "terminal/tty_prompt.h"

namespace {

// A standard descriptor left closed by the caller would be taken by the
// first pipe or file opened (the signals' wake-up pipe as standard input,
// a save's file as standard output). Each closed one is opened on
// /dev/null the wrong way round, as gnulib's stdopen does, so that a run
// that reads standard input or writes standard output fails with EBADF
// instead of reading or writing something else. False when one cannot be.
bool open_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened != fd) return false;
  }
  return true;
}

// The C library would raise the size from which it gives each allocation
// pages of its own to that of the largest one given back, and keep the
// buffers of a save (a MiB each) in its heap from then on: the menu grew by
// a MiB or so a save. At its first value for good, every buffer that large
// is given back whole when its save ends.
void keep_large_buffers_apart() {
#if defined(__GLIBC__)
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

int command_line(int argc, char** argv) {
  belz::cli::Io io;
  io.out_is_terminal = ::isatty(io.out) == 1;
  io.err_is_terminal = ::isatty(io.err) == 1;
  io.open_prompt = belz::terminal::open_tty_prompt;
  belz::signals::end_on_broken_pipe();
  const int status =
      belz::cli::run_command_line(std::vector<std::string>(argv + 1, argv + argc), io);
  if (int ending = belz::signals::ending_signal(); ending != 0) {
    std::signal(ending, SIG_DFL);
    std::raise(ending);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (!open_closed_standard_descriptors()) return 1;
  keep_large_buffers_apart();
  if (!belz::signals::install()) {
    std::fprintf(stderr, "belzanthor: cannot set up the signals: %s\n", std::strerror(errno));
    return 1;
  }
  if (argc > 1) return command_line(argc, argv);
  std::string error;
  auto terminal = belz::terminal::TerminalBackend::open(&error);
  if (!terminal) {
    std::fprintf(stderr, "belzanthor: %s\n", error.c_str());
    return 1;
  }
  belz::console::Console console(*terminal);
  try {
    int status = belz::shell::main_menu(console);
    terminal->restore();
    return status;
  } catch (const belz::console::QuitAsked&) {
    terminal->restore();
    return 0;
  } catch (const belz::console::TerminalClosed& closed) {
    terminal->restore();
    if (closed.signal_number() != 0) {
      std::signal(closed.signal_number(), SIG_DFL);
      std::raise(closed.signal_number());
    }
    return 1;
  } catch (const std::exception& failure) {
    terminal->restore();
    std::fprintf(stderr, "belzanthor: %s\n", failure.what());
    return 1;
  }
}
