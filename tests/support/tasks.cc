/*
 * Reads thread names and signal masks from /proc and narrows the processors of the calling thread.
 * The paths threads_named finds are the ones blocks() takes.
 */
#include "support/tasks.h"

#include <unistd.h>

#include <fstream>

namespace belz::testing {

std::vector<std::filesystem::path> threads_named(const std::string& name) {
  std::vector<std::filesystem::path> found;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string shown;
    // Linux keeps at most 15 characters of a thread name, so a longer name matches nothing here.
    std::getline(std::ifstream(task.path() / "comm"), shown);
    if (shown == name) found.push_back(task.path());
  }
  return found;
}

std::string own_thread_name() {
  std::string shown;
  std::getline(std::ifstream("/proc/self/task/" + std::to_string(::gettid()) + "/comm"), shown);
  return shown;
}

bool blocks(const std::filesystem::path& task, int signal) {
  std::ifstream status(task / "status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    // Signal n is bit n - 1: with the mask 0x200, signal 10 gives (0x200 >> 9) & 1 = 1.
    return ((mask >> (signal - 1)) & 1) != 0;
  }
  return false;
}

Affinity::Affinity() { ::sched_getaffinity(0, sizeof(before_), &before_); }

Affinity::~Affinity() { ::sched_setaffinity(0, sizeof(before_), &before_); }

bool Affinity::limit_to(int count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  int taken = 0;
  // Picks from the mask saved at construction, so a later call may allow more processors than an
  // earlier one did.
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (CPU_ISSET(cpu, &before_)) {
      CPU_SET(cpu, &set);
      ++taken;
    }
  }
  return taken == count && ::sched_setaffinity(0, sizeof(set), &set) == 0;
}

}  // namespace belz::testing
