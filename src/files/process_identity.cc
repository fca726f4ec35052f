#include "files/process_identity.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace belz::files::detail {
namespace {

// The first line of a file of /proc, or "unknown".
std::string first_line(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line.empty()) return kUnknown;
  return line;
}

std::string host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return kUnknown;
  return name;
}

std::string boot_id() { return first_line("/proc/sys/kernel/random/boot_id"); }

// "pid:[4026531836]": the namespace's own number.
std::string pid_namespace() {
  char link[64] = {};
  const ssize_t got = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
  return got > 0 ? std::string(link, static_cast<std::size_t>(got)) : std::string(kUnknown);
}

// Field 22 of /proc/PID/stat, after the name in parentheses (which may hold
// spaces and parentheses itself), and only while the process has not
// ended ("Z", a zombie, runs no more).
std::string start_in_proc(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return {};
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return {};
  std::istringstream fields(line.substr(name_end + 1));
  std::string field;
  std::string state;
  fields >> state;
  if (state == "Z") return {};
  // The state is field 3; the start is field 22.
  for (int at = 4; at <= 22 && fields >> field; ++at) {
  }
  return field.empty() ? std::string(kUnknown) : field;
}

bool proc_mounted() { return ::access("/proc/self/stat", R_OK) == 0; }

// A process of that id runs (perhaps another user's, which the system will
// not let us signal).
bool signal_reaches(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

ProcessIdentity this_process() {
  ProcessIdentity me{host_name(), boot_id(), pid_namespace(), ::getpid(), kUnknown};
  if (proc_mounted()) me.start = start_in_proc(me.pid);
  if (me.start.empty()) me.start = kUnknown;
  return me;
}

std::string start_of(pid_t pid) {
  if (pid <= 0) return {};
  if (proc_mounted()) return start_in_proc(pid);
  return signal_reaches(pid) ? std::string(kUnknown) : std::string();
}

bool may_still_run(const ProcessIdentity& writer) {
  const ProcessIdentity me = this_process();
  if (writer.host != me.host || writer.host == kUnknown) return true;
  // A kernel booted since ended every process of the boot before.
  if (writer.boot != kUnknown && me.boot != kUnknown && writer.boot != me.boot) return false;
  if (writer.boot != me.boot || writer.pidns != me.pidns) return true;
  const std::string start = start_of(writer.pid);
  if (start.empty()) return false;
  return start == kUnknown || writer.start == kUnknown || start == writer.start;
}

}  // namespace belz::files::detail
