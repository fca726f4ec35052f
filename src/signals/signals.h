// The process's signals, owned in one place: every other room asks here.
//
// An ending signal (SIGTERM, SIGHUP, SIGINT and the others whose default
// action ends the process, unless the program was started with them
// ignored) is only noted: ending_signal() tells which, and ending_fd()
// becomes readable and stays so. Every wait of the program polls ending_fd()
// beside what it waits for, so that an ending signal is acted on at once
// wherever the program waits; the wait then fails or throws, the stack
// unwinds, and main raises the signal again once the terminal is restored.
//
// SIGPIPE and SIGXFSZ are ignored, so that a FIFO whose reader went away
// and a file-size limit make a write fail instead of ending the program.
#pragma once

namespace belz::signals {

// Installs the handlers. Safe to call more than once; the first call does
// the work. Returns false when the wake-up pipe cannot be made.
bool install();

// The ending signal that arrived first, or 0 while none has.
int ending_signal();

// Readable once an ending signal has arrived (never drained); -1 before
// install().
int ending_fd();

// How a wait of wait_for ended.
enum class Wait { ready, ending, also, timeout };

// Waits until fd is ready for events (POLLIN or POLLOUT), an ending signal
// has arrived (checked before the wait too), `also` (when not -1) is
// readable, or timeout_ms has passed (-1: no limit). A hang-up or error on
// fd counts as ready: the read or write that follows tells what it is.
Wait wait_for(int fd, short events, int also = -1, int timeout_ms = -1);

// Files that a signal which ends the program at once (a crash, or an ending
// signal while the terminal is being given back) removes in its handler,
// since no destructor will run: the named temporary file of a save in
// progress. remember_file copies the path and gives a slot, or -1 when
// every slot is taken or the path is too long; forget_file(slot) drops it
// (-1 is ignored). The handlers call remove_remembered_files(), which is
// async-signal-safe.
int remember_file(const char* path);
void forget_file(int slot);
void remove_remembered_files();

}  // namespace belz::signals
