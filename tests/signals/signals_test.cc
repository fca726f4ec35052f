// The process's signals. Each case runs in a child of its own, since the
// handlers and what they noted belong to the whole process; the child's
// exit status tells what it saw, or the signal that ended or stopped it.
#include "signals/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace belz::signals {
namespace {

using ::belz::testing::TempDir;
using ::belz::testing::write_bytes;

// Exit statuses of a child that found something amiss.
constexpr int kNotNoted = 10;
constexpr int kPipeSilent = 11;
constexpr int kWaitWrong = 12;
constexpr int kStillHandled = 13;

// The hooks write a letter each into this pipe, async-signal-safely.
int hook_pipe = -1;
void letter(char c) { [[maybe_unused]] ssize_t ignored = ::write(hook_pipe, &c, 1); }
const TerminalHooks kLetterHooks{[] { letter('G'); }, [] { letter('S'); }, [] { letter('R'); }};

// Runs body in a child in a process group of its own (so that a stop is not
// discarded as in an orphaned group) and gives its wait status; a child
// that stops is continued each time, until it ends. *stopped_by holds the
// signals that stopped it. What the hooks wrote goes to *letters.
int run_in_child(const std::function<int()>& body, std::vector<int>* stopped_by = nullptr,
                 std::string* letters = nullptr) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Whatever the test runner ignores (SIGINT and SIGQUIT under a
    // background job, SIGHUP under nohup), the program is taken to start
    // with every signal at its default.
    for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
      ::signal(signal_number, SIG_DFL);
    }
    ::setpgid(0, 0);
    ::close(ends[0]);
    hook_pipe = ends[1];
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::_exit(body());
  }
  ::close(ends[1]);
  int status = 0;
  while (::waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status)) {
    if (stopped_by) stopped_by->push_back(WSTOPSIG(status));
    ::kill(child, SIGCONT);
  }
  char buffer[64];
  ssize_t got;
  while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0) {
    if (letters) letters->append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  return status;
}

bool readable(int fd) {
  pollfd in{fd, POLLIN, 0};
  return ::poll(&in, 1, 0) == 1;
}

std::string name_of(int signal_number) {
  const char* name = sigabbrev_np(signal_number);
  return name ? name : "RT" + std::to_string(signal_number - SIGRTMIN);
}

class EndingSignal : public ::testing::TestWithParam<int> {};

// Noted, the ending pipe readable for good, and every wait ends at once.
TEST_P(EndingSignal, IsNotedAndEndsEveryWait) {
  const int signal_number = GetParam();
  const int status = run_in_child([&] {
    if (!install()) return 1;
    ::raise(signal_number);
    if (ending_signal() != signal_number) return kNotNoted;
    if (!readable(ending_fd())) return kPipeSilent;
    int idle[2];
    if (::pipe(idle) != 0) return 1;
    if (wait_for(idle[0], POLLIN) != Wait::ending) return kWaitWrong;
    if (wait_for(idle[0], POLLIN, {}, 0) != Wait::ending) return kWaitWrong;
    return readable(ending_fd()) ? 0 : kPipeSilent;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2,
                                           SIGALRM, SIGVTALRM, SIGXCPU, SIGPROF, SIGPWR, SIGSYS,
                                           SIGTRAP, SIGSTKFLT, SIGIO, SIGRTMIN, SIGRTMAX),
                         [](const auto& test) { return name_of(test.param); });

// As nohup leaves SIGHUP: a signal ignored when the program starts stays so.
TEST(EndingSignal, IgnoredAtStartStaysIgnored) {
  const int status = run_in_child([] {
    ::signal(SIGHUP, SIG_IGN);
    if (!install()) return 1;
    ::raise(SIGHUP);
    return ending_signal() == 0 && !readable(ending_fd()) ? 0 : kStillHandled;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The first ending signal was not acted on: the second gives the terminal
// back, removes the remembered files and ends the program by itself.
TEST(EndingSignal, ASecondOneEndsAtOnceAndRemovesTheRememberedFiles) {
  TempDir dir;
  const std::string temp = dir / ".out.tmp";
  write_bytes(temp, "partial");
  std::string letters;
  const int status = run_in_child(
      [&] {
        install();
        set_terminal_hooks(kLetterHooks);
        remember_file(temp.c_str());
        ::raise(SIGTERM);
        ::raise(SIGUSR1);
        return 0;
      },
      nullptr, &letters);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGUSR1);
  EXPECT_EQ(letters, "G");
  EXPECT_FALSE(std::filesystem::exists(temp));
}

class CrashSignal : public ::testing::TestWithParam<int> {};

TEST_P(CrashSignal, GivesBackRemovesTheRememberedFilesAndEndsByIt) {
  TempDir dir;
  const std::string temp = dir / ".out.tmp";
  const std::string kept = dir / "kept";
  write_bytes(temp, "partial");
  write_bytes(kept, "forgotten");
  std::string letters;
  const int status = run_in_child(
      [&] {
        install();
        set_terminal_hooks(kLetterHooks);
        forget_file(remember_file(kept.c_str()));
        remember_file(temp.c_str());
        ::raise(GetParam());
        return 0;
      },
      nullptr, &letters);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_EQ(letters, "G");
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_TRUE(std::filesystem::exists(kept));
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignal,
                         ::testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT),
                         [](const auto& test) { return name_of(test.param); });

class StopSignal : public ::testing::TestWithParam<int> {};

// The terminal is given back before the stop and taken again after it, the
// process is stopped by the signal itself, and the continue is noted for
// the next wait; nothing counts as an end.
TEST_P(StopSignal, GivesBackStopsAndTakesAgain) {
  std::vector<int> stopped_by;
  std::string letters;
  const int status = run_in_child(
      [&] {
        install();
        set_terminal_hooks(kLetterHooks);
        ::raise(GetParam());
        if (ending_signal() != 0) return kStillHandled;
        if (!readable(events_fd())) return kPipeSilent;
        if (take_events() != event::kContinued) return kNotNoted;
        return readable(events_fd()) || take_events() != 0 ? kWaitWrong : 0;
      },
      &stopped_by, &letters);
  EXPECT_EQ(stopped_by, std::vector<int>{GetParam()});
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(letters, "SR");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const auto& test) { return name_of(test.param); });

// Each stop is handled afresh: the handler is back in place after one.
TEST(StopSignal, ASecondStopIsHandledAsTheFirst) {
  std::vector<int> stopped_by;
  std::string letters;
  const int status = run_in_child(
      [&] {
        install();
        set_terminal_hooks(kLetterHooks);
        ::raise(SIGTSTP);
        ::raise(SIGTSTP);
        return take_events() == event::kContinued ? 0 : kNotNoted;
      },
      &stopped_by, &letters);
  EXPECT_EQ(stopped_by, (std::vector<int>{SIGTSTP, SIGTSTP}));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(letters, "SRSR");
}

TEST(TerminalEvents, AResizeIsNotedOnceAndAContinueToo) {
  const int status = run_in_child([] {
    install();
    ::raise(SIGWINCH);
    if (!readable(events_fd())) return kPipeSilent;
    if (take_events() != event::kResized) return kNotNoted;
    if (take_events() != 0) return kWaitWrong;
    ::raise(SIGWINCH);
    ::raise(SIGCONT);
    if (take_events() != (event::kResized | event::kContinued)) return kNotNoted;
    return ending_signal() == 0 ? 0 : kStillHandled;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A write to a FIFO without a reader and past the file-size limit fails
// instead of ending the program.
TEST(WriteSignals, BrokenPipeAndFileSizeLimitAreIgnored) {
  TempDir dir;
  const std::string big = dir / "big";
  const int status = run_in_child([&] {
    install();
    int ends[2];
    if (::pipe(ends) != 0) return 1;
    ::close(ends[0]);
    if (::write(ends[1], "x", 1) != -1 || errno != EPIPE) return kWaitWrong;
    rlimit limit{1, 1};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0600);
    if (::write(fd, "xy", 2) != 1 || ::write(fd, "y", 1) != -1 || errno != EFBIG) {
      return kWaitWrong;
    }
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WaitFor, TellsReadyAlsoAndTimeoutApart) {
  const int status = run_in_child([] {
    install();
    int watched[2];
    int also[2];
    if (::pipe(watched) != 0 || ::pipe(also) != 0) return 1;
    if (wait_for(watched[0], POLLIN, platform::Watched(also[0]), 0) != Wait::timeout)
      return kWaitWrong;
    if (::write(also[1], "a", 1) != 1) return 1;
    if (wait_for(watched[0], POLLIN, platform::Watched(also[0]), -1) != Wait::also)
      return kWaitWrong;
    if (::write(watched[1], "w", 1) != 1) return 1;
    if (wait_for(watched[0], POLLIN, platform::Watched(also[0]), -1) != Wait::ready)
      return kWaitWrong;
    ::close(watched[1]);
    ::close(watched[0]);
    if (::pipe(watched) != 0) return 1;
    ::close(watched[1]);  // a hang-up counts as ready
    return wait_for(watched[0], POLLIN, {}, -1) == Wait::ready ? 0 : kWaitWrong;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace belz::signals
