/*
 * Builds failed Status values and turns them into text; a nonzero errno takes its reason from
 * strerror, and zero leaves the stored words to speak.
 */
#include "files/status.h"

#include <cstring>

namespace belz::files {

Status Status::posix(Action action, std::string path, int errno_value) {
  return Status(action, std::move(path), errno_value, "");
}

Status Status::refused(Action action, std::string path, std::string reason) {
  return Status(action, std::move(path), 0, std::move(reason));
}

Status Status::from_errno(std::string_view what, int errno_value) {
  return Status(Action::other, "", errno_value, std::string(what));
}

Status Status::failure(std::string message) {
  return Status(Action::other, "", 0, std::move(message));
}

std::string Status::reason() const {
  // The words here tell what failed, not why, so a Status from failure() has an empty reason and
  // its text comes out only through message().
  if (action_ == Action::other) return errno_ != 0 ? std::strerror(errno_) : "";
  return errno_ != 0 ? std::string(std::strerror(errno_)) : words_;
}

std::string_view Status::doing(Action action) {
  switch (action) {
    case Action::open:
      return "open";
    case Action::read:
      return "read";
    case Action::write:
      return "write";
    case Action::replace:
      return "replace";
    case Action::create_beside:
      return "create a file beside";
    case Action::keep_old_bytes:
      return "keep the old bytes of";
    case Action::none:
    case Action::other:
      break;
  }
  return "";
}

std::string Status::message() const {
  if (is_ok()) return "";
  // Errno 0 leaves out the colon and reason: from_errno("cannot open X", ENOENT) gives "cannot
  // open X: " and strerror's text, failure("no home") just "no home".
  if (action_ == Action::other) return errno_ != 0 ? words_ + ": " + reason() : words_;
  return "cannot " + std::string(doing(action_)) + " " + path_ + ": " + reason();
}

}  // namespace belz::files
