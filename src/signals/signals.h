// The process's signals, owned in one place: every other room asks here.
//
// An ending signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT and every other signal
// whose default action ends the process: SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGXCPU, SIGPROF, SIGSYS, SIGTRAP, Linux's SIGPWR, SIGSTKFLT
// and SIGIO, the BSDs' SIGEMT, and the real-time signals where there are
// any), unless the program was started with it ignored as nohup does, is
// only noted: ending_signal() tells which, and ending_fd()
// becomes readable and stays so. Every wait of the program polls ending_fd()
// beside what it waits for, so that an ending signal is acted on at once
// wherever the program waits; the wait then fails or throws, the stack
// unwinds, and main raises the signal again once the terminal is restored.
// A second ending signal does not wait for that: its handler gives the
// terminal back, removes the remembered files and ends the program at once.
//
// A crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) gives the
// terminal back and removes the remembered files in its handler, then ends
// the program by the same signal.
//
// Job control: SIGTSTP, SIGTTIN and SIGTTOU give the terminal back in their
// handler and stop the process by the same signal; once continued, the
// handler takes the terminal again and notes `continued` for the terminal's
// next wait, which redraws the screen. The stop is done in the handler, not
// in a wait, because the program may be held in a wait of another room (a
// read of a silent FIFO) that watches only for the end. SIGCONT (also after
// a SIGSTOP) and SIGWINCH are noted the same way. These handlers restart
// the calls they interrupt, so they never make a read or write fail.
//
// SIGPIPE and SIGXFSZ are ignored, so that a FIFO whose reader went away
// and a file-size limit make a write fail instead of ending the program.
// The command line, a filter in pipelines, asks for SIGPIPE to end it as it
// ends cat and gzip (end_on_broken_pipe).
#pragma once

#include <signal.h>

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace belz::signals {

// Installs the handlers. Safe to call more than once; the first call does
// the work. Returns false when a wake-up pipe cannot be made.
bool install();

// The signals a helper thread of the program blocks, so that the handlers
// run on the thread that waits beside ending_fd(): every signal but the
// crash signals. The kernel sends those to the thread that caused them and,
// finding one blocked there, ends the process without its handler, so that
// the terminal would not be given back nor the remembered files removed.
sigset_t helper_thread_mask();

// Makes SIGPIPE an ending signal like SIGTERM, noted when a write finds
// its reader gone (the write fails with EPIPE), so that the run stops
// there, says nothing and ends by the signal. Left ignored when the program
// was started with it ignored: such a write is then an error. Call after
// install().
void end_on_broken_pipe();

// The ending signal that arrived first, or 0 while none has.
int ending_signal();

// Readable once an ending signal has arrived (never drained); -1 before
// install().
int ending_fd();

// How a wait of wait_for ended.
enum class Wait { ready, ending, also, timeout };

// Waits until fd is ready for events (POLLIN or POLLOUT), an ending signal
// has arrived (checked before the wait too), a descriptor of `also` is
// readable, or timeout_ms has passed (-1: no limit). A hang-up or error on
// fd counts as ready: the read or write that follows tells what it is.
Wait wait_for(int fd, short events, const platform::Watched& also = {}, int timeout_ms = -1);

// What a write_all does once an ending signal has arrived.
enum class AtEnding {
  stop,   // it stops with EINTR, and waits beside the ending signals
  go_on,  // it runs to its end, as a file that must be left whole does
};

struct Written {
  std::size_t done = 0;
  // The errno of the write that failed; 0 with done short of the bytes
  // when a write took nothing.
  int error = 0;
};

// The one write-all loop of the program: writes every byte, going on after
// an interrupted write. With AtEnding::stop, a descriptor that takes
// nothing for now (EAGAIN) is waited on beside the ending signals.
Written write_all(int fd, std::string_view bytes, AtEnding at_ending = AtEnding::stop);

// What the terminal does when a handler must act on it at once. Each is
// called from signal handlers, so it must be async-signal-safe and must
// never block for ever. give_back: the program ends now (a crash, a second
// ending signal). stop: the process is about to stop for job control.
// resume: it has been continued after such a stop.
struct TerminalHooks {
  void (*give_back)() = nullptr;
  void (*stop)() = nullptr;
  void (*resume)() = nullptr;
};
// Replaces the hooks; TerminalHooks{} removes them.
void set_terminal_hooks(const TerminalHooks& hooks);

// What happened to the terminal since take_events() was last called.
namespace event {
inline constexpr unsigned kResized = 1;    // SIGWINCH
inline constexpr unsigned kContinued = 2;  // SIGCONT, after a stop
}  // namespace event

// Readable while an event is noted and not yet taken; -1 before install().
int events_fd();
// The events noted since the last call (0 when none), which are then no
// longer noted.
unsigned take_events();

// Files that a signal which ends the program at once (a crash, a second
// ending signal) removes in its handler, since no destructor will run: the
// named temporary file of a save in progress. remember_file copies the path
// and gives a slot, or -1 when every slot is taken or the path is too long;
// forget_file(slot) drops it (-1 is ignored). The handlers call
// remove_remembered_files(), which is async-signal-safe.
// A run holds at most a batch of saves at once (128), each with a named
// temporary file or a backup being written: every one has a slot.
inline constexpr std::size_t kRememberedFiles = 256;
int remember_file(const char* path);
void forget_file(int slot);
void remove_remembered_files();

}  // namespace belz::signals
