#include "threads/threads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "signals/signals.h"

namespace belz::threads {
namespace {

constexpr std::size_t kLongestName = 15;  // the system keeps no more

}  // namespace

// The new thread takes the mask of the one that makes it, so the mask is
// set around the start alone, and put back whatever happens. The name is
// given by both sides, so that it is there before the work runs and once
// start returns, whichever comes first.
std::thread start(const char* name, std::function<void()> work) {
  const std::string shown = std::string(name).substr(0, kLongestName);
  const sigset_t helper = signals::helper_thread_mask();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &helper, &before);
  std::thread started;
  try {
    started = std::thread([shown, work = std::move(work)] {
      ::pthread_setname_np(::pthread_self(), shown.c_str());
      work();
    });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (started.joinable()) ::pthread_setname_np(started.native_handle(), shown.c_str());
  return started;
}

#if defined(__linux__)
namespace {

// The affinity mask of the calling thread, which the process's threads
// share unless one changed its own: a set large enough for the machine's
// processors, grown while the system says it is too small.
unsigned processors_in_affinity() {
  for (int size = CPU_SETSIZE; size <= (1 << 20); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<unsigned>(size));
    if (set == nullptr) return 0;
    const std::size_t bytes = CPU_ALLOC_SIZE(static_cast<unsigned>(size));
    const bool told = ::sched_getaffinity(0, bytes, set) == 0;
    const int count = told ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (told) return static_cast<unsigned>(count);
    if (errno != EINVAL) return 0;
  }
  return 0;
}

}  // namespace
#endif

unsigned usable_processors() {
#if defined(__linux__)
  if (const unsigned count = processors_in_affinity(); count > 0) return count;
#endif
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace belz::threads
