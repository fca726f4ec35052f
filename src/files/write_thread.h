// A large save's writes, made on a thread of their own while the caller
// makes the next bytes, and the write-behind that follows each write;
// private to the files room.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace belz::files::detail {

// A save writes behind in windows of this size: each completed window is
// sent to the disk at once and, once a few more are on their way, waited
// for and dropped from the cache. Dirty pages then stay within a few
// windows, the progress of a run follows the disk, and the sync at the end
// has little left to do. A few windows in flight rather than one keep the
// disk busy while a wait for the oldest would otherwise leave it idle.
inline constexpr std::uint64_t kWriteBehindWindow = 8 << 20;
inline constexpr std::uint64_t kWindowsInFlight = 4;

// How far a file's bytes have got.
struct Progress {
  std::uint64_t written = 0;  // bytes in the file so far
  std::uint64_t sent = 0;     // write-back started up to here
  std::uint64_t on_disk = 0;  // written back and out of the cache up to here
};

// After a write: sends each completed window to the disk, then waits for
// the oldest once more than kWindowsInFlight are on their way. 0, or the
// errno of the call that failed.
int write_behind(int fd, Progress* progress);

// Writes the buffers handed over at the end of a regular file, one at a
// time, each whole, then writes behind, on a thread of the program (which
// blocks the signals, threads/threads.h): the program's handlers run on the
// caller's thread, which alone acts on an ending signal. A regular file's
// write never waits for anything but the kernel, so the thread needs no
// GiveUp.
class WriteThread {
 public:
  // nullptr when no thread can be made: the caller then writes itself.
  static std::unique_ptr<WriteThread> start(int fd, Progress progress);
  ~WriteThread();
  WriteThread(const WriteThread&) = delete;
  WriteThread& operator=(const WriteThread&) = delete;

  // Waits for the write handed over before to end, then hands this one
  // over: the bytes must stay as they are until the next call or join.
  // The errno of an earlier write that failed, after which nothing more
  // is written; else 0.
  int hand_over(const char* data, std::size_t size);
  // Waits for the last write, ends the thread and tells how far the file
  // got; the errno of a failed write, else 0, in *error. Only once.
  Progress join(int* error);

 private:
  WriteThread(int fd, Progress progress) : fd_(fd), progress_(progress) {}
  void run();
  int write_out(const char* data, std::size_t size);

  const int fd_;
  Progress progress_;  // the thread's alone while it runs
  std::mutex mutex_;
  std::condition_variable changed_;
  const char* data_ = nullptr;  // what to write next, while busy_
  std::size_t size_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace belz::files::detail
