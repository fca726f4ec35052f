// The platform room's calls give the same answers on either path: the
// Linux calls or the POSIX ones (BELZ_POSIX_ONLY).
#include "platform/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace belz::testing {
namespace {

TEST(Platform, TellsTheUmaskAndLeavesIt) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    const mode_t before = ::umask(mask);
    EXPECT_EQ(platform::process_umask(), mask);
    EXPECT_EQ(::umask(before), mask) << "the mask is left as it was";
  }
}

// A file's ranges are written back and flushed, a pipe's are no error:
// there is nothing there to write back.
TEST(Platform, WritesBackAndFlushesAFileAndTakesAPipe) {
  TempDir dir;
  write_bytes(dir / "file", std::string(100000, 'x'));
  const int file = ::open((dir / "file").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(file, 0);
  EXPECT_EQ(platform::start_write_back(file, 0, 100000), 0);
  EXPECT_EQ(platform::finish_write_back(file, 0, 100000), 0);
  EXPECT_TRUE(platform::can_flush_through(file));
  EXPECT_TRUE(platform::flush_through(file));
  ::close(file);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_EQ(platform::start_write_back(pipe_ends[1], 0, 10), 0);
  EXPECT_EQ(platform::finish_write_back(pipe_ends[1], 0, 10), 0);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// In a new session whose controlling terminal is a fresh pseudo-terminal,
// the node opened is that terminal's own, not /dev/tty; with no
// controlling terminal there is none. 0 when so, else which step failed.
int open_node_in_new_session() {
  if (::setsid() < 0 || platform::open_terminal_node() != -1) return 2;
  const int leader = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (leader < 0 || ::grantpt(leader) != 0 || ::unlockpt(leader) != 0) return 3;
  const int follower = ::open(::ptsname(leader), O_RDWR);
  if (follower < 0 || ::ioctl(follower, TIOCSCTTY, 0) != 0) return 4;
  for (int fd = 0; fd <= 2; ++fd) ::dup2(follower, fd);
  const int node = platform::open_terminal_node();
  struct stat opened {};
  struct stat terminal {};
  if (node < 0 || ::fstat(node, &opened) != 0 || ::fstat(follower, &terminal) != 0) return 5;
  return opened.st_rdev == terminal.st_rdev ? 0 : 6;
}

TEST(Platform, OpensTheControllingTerminalsOwnNode) {
  EXPECT_EXIT(
      {
        ::alarm(30);
        std::_Exit(open_node_in_new_session());
      },
      ::testing::ExitedWithCode(0), "");
}

// Whether a poll over what a Watched holds finds one readable at once.
bool readable(const platform::Watched& watched) {
  std::array<pollfd, platform::Watched::kMost> fds{};
  for (std::size_t i = 0; i < fds.size(); ++i) fds[i] = {watched.fds[i], POLLIN, 0};
  return ::poll(fds.data(), fds.size(), 0) > 0;
}

struct Pipe {
  Pipe() { EXPECT_TRUE(platform::open_pipe(&ends[0], &ends[1])); }
  ~Pipe() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int ends[2] = {-1, -1};
};

TEST(Platform, APipeIsNonBlockingAndClosedOnExec) {
  Pipe pipe;
  for (int end : pipe.ends) {
    EXPECT_NE(::fcntl(end, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(end, F_GETFD) & FD_CLOEXEC, 0);
  }
  char byte = 0;
  EXPECT_EQ(::read(pipe.ends[0], &byte, 1), -1) << "an empty pipe does not block";
  EXPECT_EQ(errno, EAGAIN);
}

// Each of the descriptors watched, and only while it is readable, makes the
// watch readable, whichever the path joins them by.
TEST(Platform, AWatchIsReadableWhileAnyOfItsDescriptorsIs) {
  std::array<Pipe, platform::Watched::kMost> pipes;
  platform::Watch watch;
  for (Pipe& pipe : pipes) ASSERT_TRUE(watch.add(pipe.ends[0]));
  Pipe one_too_many;
  EXPECT_FALSE(watch.add(one_too_many.ends[0]));
  const platform::Watched watched = watch.watched();
  EXPECT_FALSE(watched.empty());
  EXPECT_FALSE(readable(watched));
  for (Pipe& pipe : pipes) {
    ASSERT_EQ(::write(pipe.ends[1], "k", 1), 1);
    EXPECT_TRUE(readable(watched));
    char byte = 0;
    ASSERT_EQ(::read(pipe.ends[0], &byte, 1), 1);
    EXPECT_FALSE(readable(watched));
  }
  EXPECT_TRUE(platform::Watched().empty());
}

// A flag raised twice is lowered once: it stands for a state, not a count.
TEST(Platform, AFlagIsReadableExactlyWhileRaised) {
  platform::Flag flag;
  ASSERT_TRUE(flag.open());
  const platform::Watched watched(flag.fd());
  EXPECT_FALSE(readable(watched));
  flag.raise();
  flag.raise();
  EXPECT_TRUE(readable(watched));
  flag.lower();
  EXPECT_FALSE(readable(watched));
  flag.lower();
  flag.raise();
  EXPECT_TRUE(readable(watched));
}

// Linux's unnamed file has no name until given one, and takes none that a
// file has; the POSIX paths have none, and the files room names its own.
TEST(Platform, AnUnnamedFileIsNamedOnlyWhereNoFileIs) {
  TempDir dir;
  const int fd = platform::open_unnamed_file(dir.path().string());
  if (platform::posix_only()) {
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(errno, EOPNOTSUPP);
    EXPECT_FALSE(platform::name_unnamed_file(0, dir / "named"));
    EXPECT_EQ(errno, EOPNOTSUPP);
    return;
  }
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  ASSERT_EQ(::write(fd, "new", 3), 3);
  write_bytes(dir / "taken", "the user's");
  EXPECT_FALSE(platform::name_unnamed_file(fd, dir / "taken"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_bytes(dir / "taken"), "the user's");
  EXPECT_TRUE(platform::name_unnamed_file(fd, dir / "named"));
  EXPECT_EQ(read_bytes(dir / "named"), "new");
  ::close(fd);
}

TEST(Platform, ARenameThatNeverReplacesMovesOnlyWhereNoFileIs) {
  TempDir dir;
  write_bytes(dir / "from", "moved");
  write_bytes(dir / "taken", "the user's");
  EXPECT_FALSE(platform::rename_no_replace(dir / "from", dir / "taken"));
  EXPECT_EQ(errno, platform::posix_only() ? ENOSYS : EEXIST);
  EXPECT_EQ(read_bytes(dir / "taken"), "the user's");
  const bool moved = platform::rename_no_replace(dir / "from", dir / "to");
  EXPECT_EQ(moved, !platform::posix_only());
  EXPECT_EQ(read_bytes(dir / (moved ? "to" : "from")), "moved");
}

// More than one call of getentropy takes, and never the same twice.
TEST(Platform, GivesRandomBytes) {
  std::string first(1000, '\0');
  std::string second(1000, '\0');
  ASSERT_TRUE(platform::random_bytes(first.data(), first.size()));
  ASSERT_TRUE(platform::random_bytes(second.data(), second.size()));
  EXPECT_NE(first, second);
  EXPECT_NE(first.substr(900), std::string(100, '\0'));
}

// Where the system tells a process's start, an ended one has none; where
// it does not, nothing about processes is told.
TEST(Platform, TellsAProcessStartWhileItRuns) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  if (platform::posix_only()) {
    EXPECT_EQ(platform::process_start(::getpid()), std::nullopt);
    EXPECT_EQ(platform::boot_id(), "");
    EXPECT_EQ(platform::pid_namespace(), "");
    return;
  }
  const std::optional<std::string> mine = platform::process_start(::getpid());
  ASSERT_TRUE(mine.has_value());
  EXPECT_FALSE(mine->empty());
  EXPECT_EQ(platform::process_start(::getpid()), mine) << "the same start each time";
  EXPECT_EQ(platform::process_start(child), "");
  EXPECT_FALSE(platform::boot_id().empty());
  EXPECT_TRUE(platform::pid_namespace().starts_with("pid:["));
}

}  // namespace
}  // namespace belz::testing
