#include "files/read_ahead.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <span>

#include "files/reader.h"
#include "files/text_scan.h"
#include "threads/threads.h"

namespace belz::files::detail {
namespace {

// The helper reads in units of several blocks, so that it costs the
// caller one wake-up for several blocks; a few units keep the memory flat.
constexpr std::size_t kUnitSize = 4 * kBlockSize;
constexpr std::size_t kUnits = 4;
// A helper that found every unit full waits until this many are free, for
// the same reason.
constexpr std::size_t kRefill = kUnits / 2;
// The units start on a page: the kernel's copy of a read into a buffer 16
// bytes past a cache line (where the C library puts a large allocation)
// took a third longer than into one on a line, and up to twice as long
// beside a busy job thread, and that copy is most of the helper's work.
constexpr std::align_val_t kPage{4096};

}  // namespace

void ReadAhead::FreePageAligned::operator()(char* bytes) const {
  ::operator delete[](bytes, kPage);
}

Piece read_regular(int fd, char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, into, size);
    if (got >= 0) return {into, static_cast<std::size_t>(got)};
    if (errno != EINTR) return {nullptr, 0, errno};
  }
}

// The units' bytes are made as the helper first fills each one: a file of
// a unit or two, or one read in short pieces, never needs the others.
ReadAhead::ReadAhead() : units_(kUnits) {
  for (Unit& unit : units_) unit.found.resize(kUnitSize / kBlockSize);
}

std::unique_ptr<ReadAhead> ReadAhead::start(Source read, Scan scan) {
  std::unique_ptr<ReadAhead> ahead(new ReadAhead());
  ahead->read_ = std::move(read);
  ahead->scan_wanted_ = scan;
  // The name ps -L and top show, and the tests find it by.
  ahead->helper_ = threads::start("read-ahead", [helper = ahead.get()] { helper->read_all(); });
  if (!ahead->helper_.joinable()) ahead.reset();
  return ahead;
}

ReadAhead::~ReadAhead() {
  stop();
  if (helper_.joinable()) helper_.join();
}

void ReadAhead::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  freed_.notify_one();
}

bool ReadAhead::wait_for_room(std::unique_lock<std::mutex>& lock, std::size_t read) {
  if (read - given_back_ == units_.size()) {
    wake_at_ = given_back_ + kRefill;
    helper_waits_ = true;
    freed_.wait(lock, [&] { return stopping_ || given_back_ >= wake_at_; });
    helper_waits_ = false;
  }
  return !stopping_;
}

// Ends after the read that gave nothing or failed: a file read on past its
// end (or past a failed read) would not give the same bytes as the loop
// it stands for, which stops there.
void ReadAhead::read_all() {
  for (std::size_t read = 0;; ++read) {
    bool ahead_of_caller = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!wait_for_room(lock, read)) return end(lock);
      // A unit ready beside the one the caller holds: the helper is ahead
      // and has time to scan. Otherwise the caller is waiting, or soon
      // will, and scans sooner itself than it would get the unit.
      ahead_of_caller = read - given_back_ >= 2;
    }
    Unit& unit = units_[read % units_.size()];
    const Piece got = read_into(unit);
    unit.size = got.size;
    unit.error = got.error;
    unit.scanned = ahead_of_caller ? scan_wanted_.load(std::memory_order_relaxed) : Scan::none;
    if (unit.scanned != Scan::none) scan(unit);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      read_count_ = read + 1;
    }
    filled_.notify_one();
    if (got.size == 0) return;
  }
}

// Memory that cannot be had fails the read, as the read(2) it stands for
// would, with the reason in words, rather than ending the program.
Piece ReadAhead::read_into(Unit& unit) {
  if (!unit.bytes) {
    unit.bytes.reset(static_cast<char*>(::operator new[](kUnitSize, kPage, std::nothrow)));
    if (!unit.bytes) return {nullptr, 0, ENOMEM};
  }
  return read_(unit.bytes.get(), kUnitSize);
}

void ReadAhead::end(std::unique_lock<std::mutex>& lock) {
  ended_ = true;
  lock.unlock();
  filled_.notify_one();
}

// The scan is the caller's first look at each byte: done here, where the
// bytes were just read, it costs the caller nothing.
void ReadAhead::scan(Unit& unit) {
  for (std::size_t at = 0; at < unit.size; at += kBlockSize) {
    const std::size_t size = std::min(kBlockSize, unit.size - at);
    const std::span<const char> block(unit.bytes.get() + at, size);
    unit.found[at / kBlockSize] =
        unit.scanned == Scan::controls ? find_text_control(block) : find_text_change(block);
  }
}

Piece ReadAhead::piece_of(Unit& unit) {
  const std::size_t size = std::min(kBlockSize, unit.size - taken_);
  Piece piece{unit.bytes.get() + taken_, size};
  piece.scanned = unit.scanned;
  if (unit.scanned != Scan::none) piece.found = unit.found[taken_ / kBlockSize];
  taken_ += size;
  return piece;
}

Piece ReadAhead::next(Scan scan) {
  scan_wanted_.store(scan, std::memory_order_relaxed);
  if (holding_) {
    Unit& held = units_[given_back_ % units_.size()];
    if (held.size == 0) return {nullptr, 0, held.error};
    if (taken_ < held.size) return piece_of(held);
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++given_back_;
      wake = helper_waits_ && given_back_ == wake_at_;
    }
    if (wake) freed_.notify_one();
    holding_ = false;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    filled_.wait(lock, [&] { return read_count_ > given_back_ || ended_; });
    // Stopped before the unit was read: nothing more, as at the end.
    if (read_count_ == given_back_) return {};
  }
  holding_ = true;
  taken_ = 0;
  Unit& unit = units_[given_back_ % units_.size()];
  if (unit.size == 0) return {nullptr, 0, unit.error};
  return piece_of(unit);
}

}  // namespace belz::files::detail
