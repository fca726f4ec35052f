// How the program's threads start, and how many processors it counts.
#include "threads/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/tasks.h"

namespace belz::testing {
namespace {

// What a started thread found itself to be.
struct Seen {
  // Read by the thread itself, so it is the name the system kept, not the one asked for.
  std::string name;
  // The members of kAsynchronous found blocked, in the order of that array.
  std::vector<int> blocked;
  // The members of kCrashes found not blocked, in the order of that array.
  std::vector<int> open;
};

constexpr int kAsynchronous[] = {SIGINT,   SIGTERM, SIGHUP,  SIGQUIT, SIGTSTP, SIGCONT,
                                 SIGWINCH, SIGCHLD, SIGPIPE, SIGALRM, SIGUSR1, SIGXFSZ};
// The kernel sends these to the thread that caused them; blocked there,
// they would end the process without its handler.
constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The thread writes into a local of this function by reference, so it must be joined before seen
// is returned. When no thread started, seen stays empty and the callers' comparisons fail.
Seen seen_by_a_thread(const char* name) {
  Seen seen;
  std::thread thread = threads::start(name, [&seen] {
    seen.name = own_thread_name();
    // A signal mask belongs to one thread, so the look goes to this thread's own directory, not to
    // that of the process.
    const std::filesystem::path self = "/proc/self/task/" + std::to_string(::gettid());
    for (int signal : kAsynchronous) {
      if (blocks(self, signal)) seen.blocked.push_back(signal);
    }
    for (int signal : kCrashes) {
      if (!blocks(self, signal)) seen.open.push_back(signal);
    }
  });
  // An ASSERT cannot stand in a function that returns a value, hence the second test before join,
  // which throws on a thread that is not joinable.
  EXPECT_TRUE(thread.joinable());
  if (thread.joinable()) thread.join();
  return seen;
}

TEST(Threads, AThreadRunsItsWorkUnderItsNameWithTheSignalsButTheCrashesBlocked) {
  const Seen seen = seen_by_a_thread("checker");
  EXPECT_EQ(seen.name, "checker");
  EXPECT_EQ(seen.blocked, std::vector<int>(std::begin(kAsynchronous), std::end(kAsynchronous)));
  EXPECT_EQ(seen.open, std::vector<int>(std::begin(kCrashes), std::end(kCrashes)));
}

TEST(Threads, ANameLongerThanTheSystemKeepsIsCut) {
  // Linux keeps 15 characters of a thread's name besides the closing null; this one has 20.
  EXPECT_EQ(seen_by_a_thread("a-name-of-twenty-two").name, "a-name-of-twent");
}

TEST(Threads, TheCallersSignalMaskIsAsBefore) {
  // SIGUSR2 is blocked first so that the mask is not empty: a start that left an empty mask behind
  // would otherwise go unnoticed.
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, SIGUSR2);
  sigset_t before;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &own, &before), 0);
  // Read back rather than taken from own, because SIG_BLOCK adds to whatever was blocked already.
  sigset_t held;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &held);
  std::thread thread = threads::start("idle", [] {});
  ASSERT_TRUE(thread.joinable());
  thread.join();
  // One call does both: it stores the mask as start left it and puts back the one from before the
  // test.
  sigset_t after;
  ::pthread_sigmask(SIG_SETMASK, &before, &after);
  for (int signal = 1; signal < NSIG; ++signal) {
    EXPECT_EQ(sigismember(&after, signal), sigismember(&held, signal)) << "signal " << signal;
  }
}

// The POSIX paths are told no affinity: there every processor online counts.
TEST(Threads, TheProcessorsCountedAreThoseOfTheAffinity) {
  if (platform::posix_only()) {
    Affinity affinity;
    // Limited to one processor, the count must still be that of all online.
    ASSERT_TRUE(affinity.limit_to(1));
    EXPECT_EQ(threads::usable_processors(), static_cast<unsigned>(::sysconf(_SC_NPROCESSORS_ONLN)));
    return;
  }
  for (int count : {1, 2, 3}) {
    Affinity affinity;
    // A count that cannot be set here is passed over, so a machine with fewer than three
    // processors does not fail the test.
    if (!affinity.limit_to(count)) continue;
    EXPECT_EQ(threads::usable_processors(), static_cast<unsigned>(count));
  }
  Affinity whole;
  cpu_set_t all;
  // Process 0 means the calling thread, whose mask the kernel gives as the measure for the count.
  ASSERT_EQ(::sched_getaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(threads::usable_processors(), static_cast<unsigned>(CPU_COUNT(&all)));
}

}  // namespace
}  // namespace belz::testing
