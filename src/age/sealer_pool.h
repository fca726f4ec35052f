// A few threads that seal the chunks of one batch at once; private to the
// age room.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace belz::age {

class SealerPool {
 public:
  // Up to four helper threads: fewer where the process may run on fewer
  // processors (its affinity), or the system gives fewer threads.
  SealerPool();
  ~SealerPool();  // the helpers end, between batches
  SealerPool(const SealerPool&) = delete;
  SealerPool& operator=(const SealerPool&) = delete;

  // Has task(i) run for every i below count on the helpers, and returns at
  // once; without helpers it runs them here. One batch at a time: wait()
  // for it before the next.
  void submit(std::size_t count, std::function<void(std::size_t)> task);
  // Runs the batch's tasks that no helper has taken, and returns once
  // every one has run.
  void wait();

 private:
  void help();
  // Runs the batch's tasks not yet taken; called with the lock held.
  void take_tasks(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void(std::size_t)> task_;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  std::size_t finished_ = 0;
  std::uint64_t batch_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace belz::age
