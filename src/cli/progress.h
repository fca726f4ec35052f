// One line of progress on standard error while a run lasts longer than a
// moment: the percentage (when the input's size is known), the bytes done
// and the rate. Redrawn a few times a second, cleared at the end.
#pragma once

#include <chrono>
#include <cstdint>

#include "engine/large_stream.h"

namespace belz::cli {

class Progress {
 public:
  // Draws on fd only when shown is set (standard error is a terminal and
  // the run is not quiet).
  Progress(int fd, bool shown);
  ~Progress();  // clears the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // done: input bytes taken so far; total: the input's size, 0 when unknown.
  void advance(std::uint64_t done, std::uint64_t total);
  // Removes the line, if one is drawn.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  int fd_;
  bool shown_;
  bool drawn_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_ = start_;
};

// Tells a run's progress line how far its job has got; a run of the
// command line is never cancelled from within.
class LineProgress final : public engine::StreamProgress {
 public:
  explicit LineProgress(Progress& line) : line_(line) {}
  bool advance(std::uint64_t done, std::uint64_t total) override {
    line_.advance(done, total);
    return true;
  }

 private:
  Progress& line_;
};

}  // namespace belz::cli
