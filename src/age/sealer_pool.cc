#include "age/sealer_pool.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>

namespace belz::age {
namespace {

// Four threads seal faster than the decryption in front of them gives text;
// more would only take processors from others.
constexpr unsigned kMaxHelpers = 4;

}  // namespace

// The helpers start with every signal blocked, so that the program's
// handlers go on running on its one thread of control, as they expect.
SealerPool::SealerPool() {
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  for (unsigned i = 0; i < std::min(kMaxHelpers, processors - 1); ++i) {
    helpers_.emplace_back([this] { help(); });
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

SealerPool::~SealerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void SealerPool::take_tasks(std::unique_lock<std::mutex>& lock) {
  while (next_ < count_) {
    const std::size_t index = next_++;
    lock.unlock();
    task_(index);
    lock.lock();
    if (++finished_ == count_) done_.notify_all();
  }
}

void SealerPool::submit(std::size_t count, std::function<void(std::size_t)> task) {
  if (helpers_.empty()) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = std::move(task);
    count_ = count;
    next_ = 0;
    finished_ = 0;
    ++batch_;
  }
  wake_.notify_all();
}

// The caller seals what the helpers have not begun, rather than wait for
// them: on a busy machine they may not have been given a processor yet.
void SealerPool::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  take_tasks(lock);
  done_.wait(lock, [this] { return finished_ == count_; });
}

void SealerPool::help() {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || batch_ != seen; });
    if (stopping_) return;
    seen = batch_;
    take_tasks(lock);
  }
}

}  // namespace belz::age
