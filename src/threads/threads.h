// The program's threads, each started in one place.
//
// A thread of the program blocks every signal but the crash signals
// (signals::helper_thread_mask), so that the handlers and the waits beside
// the ending signal stay on the thread that started the work, and carries
// a name that ps -L and top show. Where the system gives no thread (a pids
// cgroup or RLIMIT_NPROC used up, no memory for a stack), start() says so
// instead of throwing, and the caller does the work itself.
#pragma once

#include <functional>
#include <thread>

namespace belz::threads {

// Runs `work` on a new thread named `name` (up to 15 bytes are shown) and
// gives it, for the caller to join. A thread that is not joinable when no
// thread could be started: `work` has then not run, and nothing else has
// changed. The caller's signal mask is the same after as before.
std::thread start(const char* name, std::function<void()> work);

// How many processors this process may run on: those of its CPU affinity
// (as taskset or a container's cpuset limit it) where the system tells
// them, else those online; at least 1.
unsigned usable_processors();

}  // namespace belz::threads
