#include "threads/threads.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "platform/platform.h"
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
      platform::name_thread(::pthread_self(), shown.c_str());
      work();
    });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (started.joinable()) platform::name_thread(started.native_handle(), shown.c_str());
  return started;
}

unsigned usable_processors() {
  if (const unsigned count = platform::processors_in_affinity(); count > 0) return count;
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace belz::threads
