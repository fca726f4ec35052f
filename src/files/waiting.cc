#include "files/waiting.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/platform.h"
#include "signals/signals.h"

namespace belz::files::detail {
namespace {

// The final sync goes in pieces of this size, so that an ending signal
// waits for one piece at most, never for the whole file.
constexpr std::uint64_t kSyncPiece = 8 << 20;

bool ending() { return signals::ending_signal() != 0; }

bool would_block(int errno_value) { return errno_value == EAGAIN || errno_value == EWOULDBLOCK; }

// Waits until fd is ready for events, an ending signal arrives or the
// GiveUp's question says to give up.
Stop wait_until(int fd, short events, const GiveUp& give_up) {
  const platform::Watched also = give_up.asked ? give_up.watched : platform::Watched();
  if (give_up.waiting) give_up.waiting();
  for (;;) {
    switch (signals::wait_for(fd, events, also)) {
      case signals::Wait::ready:
      case signals::Wait::timeout:
        return Stop::none;
      case signals::Wait::ending:
        return Stop::ending;
      case signals::Wait::also:
        if (give_up.asked()) return Stop::given_up;
        break;
    }
  }
}

// A descriptor the caller gave (standard input) keeps the caller's flags,
// which it shares, and may block: it is read only once poll says it has
// something, so that an ending signal that comes between the look at the
// flag and the read cannot leave the read waiting for a key or a writer.
bool would_wait_in_read(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return false;
  pollfd in{fd, POLLIN, 0};
  return ::poll(&in, 1, 0) == 0;
}

}  // namespace

bool ending_noted() { return ending(); }

Transfer read_some(int fd, char* data, std::size_t size, const GiveUp& give_up) {
  for (;;) {
    if (ending()) return {0, 0, Stop::ending};
    if (would_wait_in_read(fd)) {
      const Stop stop = wait_until(fd, POLLIN, give_up);
      if (stop != Stop::none) return {0, 0, stop};
    }
    const ssize_t got = ::read(fd, data, size);
    if (got >= 0) return {static_cast<std::size_t>(got)};
    if (errno == EINTR) continue;  // the flag, checked above, tells whether to go on
    if (!would_block(errno)) return {0, errno};
    const Stop stop = wait_until(fd, POLLIN, give_up);
    if (stop != Stop::none) return {0, 0, stop};
  }
}

Transfer read_after_writer(int fd, char* data, std::size_t size, const GiveUp& give_up) {
  const Transfer got = read_some(fd, data, size, give_up);
  if (got.done != 0 || got.error != 0 || got.stop != Stop::none) return got;
  pollfd writer_come{fd, POLLIN, 0};
  if (give_up.writer_awaited && ::poll(&writer_come, 1, 0) == 0) give_up.writer_awaited();
  const Stop stop = wait_until(fd, POLLIN, give_up);
  if (stop != Stop::none) return {0, 0, stop};
  return read_some(fd, data, size, give_up);
}

Transfer write_all(int fd, const char* data, std::size_t size, const GiveUp& give_up) {
  Transfer result;
  while (result.done < size) {
    if (ending()) {
      result.stop = Stop::ending;
      return result;
    }
    const ssize_t put = ::write(fd, data + result.done, size - result.done);
    if (put > 0) {
      result.done += static_cast<std::size_t>(put);
    } else if (put == 0) {
      result.error = EIO;
      return result;
    } else if (errno != EINTR && !would_block(errno)) {
      result.error = errno;
      return result;
    } else if (errno != EINTR) {
      result.stop = wait_until(fd, POLLOUT, give_up);
      if (result.stop != Stop::none) return result;
    }
  }
  return result;
}

Transfer sync_watched(int fd, std::uint64_t from, std::uint64_t length) {
  const std::uint64_t end = from + length;
  for (std::uint64_t at = from; at < end; at += kSyncPiece) {
    if (ending()) return {0, 0, Stop::ending};
    if (const int error = finish_write_back(fd, at, std::min(kSyncPiece, end - at))) {
      return {0, error};
    }
  }
  if (ending()) return {0, 0, Stop::ending};
  if (::fsync(fd) != 0) return {0, errno};
  return {};
}

int start_write_back(int fd, std::uint64_t from, std::uint64_t length) {
  return platform::start_write_back(fd, from, length);
}

// The wait reports a write error of the range, and takes it: fsync would
// not see it again, so it is a failure of the save here.
int finish_write_back(int fd, std::uint64_t from, std::uint64_t length) {
  return platform::finish_write_back(fd, from, length);
}

}  // namespace belz::files::detail
