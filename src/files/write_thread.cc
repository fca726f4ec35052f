/*
 * Passes one buffer at a time to a second thread, which writes it and then runs write_behind.
 * busy_ marks whose turn it is: hand_over sets it with data_ and size_ under mutex_, and run
 * clears it once write_out returns. A failure shows up at the next hand_over or at join, not at
 * the call that gave the bytes.
 */
#include "files/write_thread.h"

#include <unistd.h>

#include <cerrno>

#include "files/waiting.h"
#include "threads/threads.h"

namespace belz::files::detail {

int write_behind(int fd, Progress* progress) {
  Progress& p = *progress;
  while (p.written - p.sent >= kWriteBehindWindow) {
    if (const int e = start_write_back(fd, p.sent, kWriteBehindWindow)) return e;
    p.sent += kWriteBehindWindow;
    // With 8 MiB windows, sent at 32 MiB waits for nothing; at 40 MiB the window from 0 to 8 MiB
    // is waited for.
    if (p.sent - p.on_disk <= kWindowsInFlight * kWriteBehindWindow) continue;
    if (const int e = finish_write_back(fd, p.on_disk, kWriteBehindWindow)) return e;
    p.on_disk += kWriteBehindWindow;
  }
  return 0;
}

std::unique_ptr<WriteThread> WriteThread::start(int fd, Progress progress) {
  std::unique_ptr<WriteThread> writing(new WriteThread(fd, progress));
  writing->thread_ = threads::start("write", [thread = writing.get()] { thread->run(); });
  // The destructor's join passes at once here: busy_ is false and thread_ is not joinable.
  if (!writing->thread_.joinable()) writing.reset();
  return writing;
}

WriteThread::~WriteThread() {
  int error = 0;
  join(&error);
}

int WriteThread::hand_over(const char* data, std::size_t size) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  if (error_ != 0) return error_;
  data_ = data;
  size_ = size;
  busy_ = true;
  changed_.notify_all();
  return 0;
}

Progress WriteThread::join(int* error) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  *error = error_;
  // Needs no lock: the thread that changes progress_ has ended.
  return progress_;
}

void WriteThread::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stopping_; });
    // Testing busy_ rather than stopping_ gets a buffer already handed over written before the
    // thread ends.
    if (!busy_) return;
    const char* data = data_;
    const std::size_t size = size_;
    lock.unlock();
    const int error = write_out(data, size);
    lock.lock();
    // Set before busy_ clears, under the same lock, so whoever sees the turn end sees its error.
    error_ = error;
    busy_ = false;
    changed_.notify_all();
  }
}

// As the caller's own writes to a regular file: to the end, a write of
// nothing an error of the device.
int WriteThread::write_out(const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = ::write(fd_, data + done, size - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      progress_.written += static_cast<std::uint64_t>(put);
    } else if (put == 0) {
      return EIO;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return write_behind(fd_, &progress_);
}

}  // namespace belz::files::detail
