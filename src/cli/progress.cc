#include "cli/progress.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "signals/signals.h"

namespace belz::cli {
namespace {

// A run shorter than this shows nothing; a drawn line changes at most this
// often.
constexpr auto kMoment = std::chrono::milliseconds(500);
constexpr auto kRedraw = std::chrono::milliseconds(250);

void put(int fd, std::string_view text) { signals::write_all(fd, text); }

}  // namespace

Progress::Progress(int fd, bool shown) : fd_(fd), shown_(shown) {}

Progress::~Progress() { clear(); }

void Progress::advance(std::uint64_t done, std::uint64_t total) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < kMoment || (drawn_ && now - last_ < kRedraw)) return;
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = static_cast<double>(done) / seconds / (1024 * 1024);
  char line[128];
  if (total > 0) {
    std::snprintf(line, sizeof line, "\r%3d%%  %llu bytes  %.1f MiB/s\033[K",
                  static_cast<int>(done >= total ? 100 : done * 100 / total),
                  static_cast<unsigned long long>(done), rate);
  } else {
    std::snprintf(line, sizeof line, "\r%llu bytes  %.1f MiB/s\033[K",
                  static_cast<unsigned long long>(done), rate);
  }
  put(fd_, line);
  drawn_ = true;
}

void Progress::clear() {
  if (!drawn_) return;
  put(fd_, "\r\033[K");
  drawn_ = false;
}

}  // namespace belz::cli
