#include "files/status.h"

#include <cstring>

namespace belz::files {

Status Status::from_errno(std::string_view what, int errno_value) {
  std::string message(what);
  message += ": ";
  message += std::strerror(errno_value);
  return Status(std::move(message));
}

}  // namespace belz::files
