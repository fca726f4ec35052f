// What tells one running process from every other, here or on another
// system sharing the folder: the host's name, the boot of its kernel, the
// pid namespace, the process id and the moment the process started. Private
// to the files room. What only Linux tells (from /proc) comes from the
// platform room; elsewhere it is "unknown", which makes a process that may
// still run count as running.
#pragma once

#include <sys/types.h>

#include <string>

namespace belz::files::detail {

struct ProcessIdentity {
  std::string host;
  std::string boot;   // the kernel's boot id, "unknown" without /proc
  std::string pidns;  // the pid namespace, "unknown" without /proc
  pid_t pid = 0;
  std::string start;  // the process's start in clock ticks after boot, or "unknown"
};

inline constexpr const char* kUnknown = "unknown";

// This process.
ProcessIdentity this_process();

// The start of the process of that id in this pid namespace; "unknown" where
// the system does not tell, "" when no such process runs.
std::string start_of(pid_t pid);

// Whether the process a record names may still be running: true unless
// its identity proves that it has ended (the same host, kernel boot and a
// known pid namespace as this process, and no process of that id and start
// runs here), or its host's kernel has been booted again since.
bool may_still_run(const ProcessIdentity& writer);

}  // namespace belz::files::detail
