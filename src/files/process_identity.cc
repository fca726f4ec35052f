#include "files/process_identity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/platform.h"

namespace belz::files::detail {
namespace {

std::string told_or_unknown(std::string told) { return told.empty() ? kUnknown : told; }

// 255 bytes is the most POSIX lets a host name have (macOS has no
// HOST_NAME_MAX).
std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return kUnknown;
  return name;
}

// A process of that id runs (perhaps another user's, which the system will
// not let us signal).
bool signal_reaches(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

ProcessIdentity this_process() {
  ProcessIdentity me{host_name(), told_or_unknown(platform::boot_id()),
                     told_or_unknown(platform::pid_namespace()), ::getpid(), kUnknown};
  const std::optional<std::string> start = platform::process_start(me.pid);
  if (start && !start->empty()) me.start = *start;
  return me;
}

std::string start_of(pid_t pid) {
  if (pid <= 0) return {};
  if (const std::optional<std::string> start = platform::process_start(pid)) return *start;
  return signal_reaches(pid) ? std::string(kUnknown) : std::string();
}

bool may_still_run(const ProcessIdentity& writer) {
  const ProcessIdentity me = this_process();
  if (writer.host != me.host || writer.host == kUnknown) return true;
  // A kernel booted since ended every process of the boot before.
  if (writer.boot != kUnknown && me.boot != kUnknown && writer.boot != me.boot) return false;
  if (writer.boot != me.boot || writer.pidns != me.pidns) return true;
  // Without the namespace, the id may be a process's of another one (a
  // container's, a jail's) that this process cannot see: no id proves the
  // writer has ended.
  if (writer.pidns == kUnknown) return true;
  const std::string start = start_of(writer.pid);
  if (start.empty()) return false;
  return start == kUnknown || writer.start == kUnknown || start == writer.start;
}

}  // namespace belz::files::detail
