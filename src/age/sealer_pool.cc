#include "age/sealer_pool.h"

#include <algorithm>
#include <utility>

#include "threads/threads.h"

namespace belz::age {
namespace {

// Four threads seal faster than the decryption in front of them gives text;
// more would only take processors from others.
constexpr unsigned kMaxHelpers = 4;

}  // namespace

// As many helpers as the system gives, up to the count: with none, the
// caller seals every chunk itself.
SealerPool::SealerPool() {
  const unsigned helpers = std::min(kMaxHelpers, threads::usable_processors() - 1);
  helpers_.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) {
    std::thread helper = threads::start("sealer", [this] { help(); });
    if (!helper.joinable()) break;
    helpers_.push_back(std::move(helper));
  }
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
