// The threads of this process as the system shows them (/proc/self/task):
// their names, and the signals each blocks.
#pragma once

#include <sched.h>

#include <filesystem>
#include <string>
#include <vector>

namespace belz::testing {

// The threads of this process of that name (a sanitizer may run threads of
// its own beside the program's).
std::vector<std::filesystem::path> threads_named(const std::string& name);

// The name of the calling thread, as ps -L shows it.
std::string own_thread_name();

// Whether the thread blocks the signal: a set bit of its SigBlk line.
bool blocks(const std::filesystem::path& task, int signal);

// The calling thread's affinity limited for the test's while, as taskset
// limits a process's; the one it had is put back after.
class Affinity {
 public:
  Affinity();
  ~Affinity();
  Affinity(const Affinity&) = delete;
  Affinity& operator=(const Affinity&) = delete;

  // The first `count` processors this thread may run on; false when it
  // may run on fewer.
  bool limit_to(int count);

 private:
  cpu_set_t before_;
};

}  // namespace belz::testing
