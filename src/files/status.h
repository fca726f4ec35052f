// The outcome of a file operation as a value: ok, or what failed, on which
// path and why (the errno, or words where no errno tells).
#pragma once

#include <string>
#include <string_view>

namespace belz::files {

// What a file operation was doing when it failed.
enum class Action : unsigned char {
  none,            // nothing failed
  open,            // opening a file to read
  read,            // reading it
  write,           // writing a file, or creating it
  replace,         // putting a complete new file in the place of the old one
  create_beside,   // creating the temporary file beside the target
  keep_old_bytes,  // keeping the target's old bytes during a copy-over
  other,           // told in words alone (from_errno and failure)
};

class [[nodiscard]] Status {
 public:
  static Status ok() { return Status(); }
  // The system refused: errno_value tells why.
  static Status posix(Action action, std::string path, int errno_value);
  // A refusal no errno tells ("is a terminal", "abandoned").
  static Status refused(Action action, std::string path, std::string reason);
  // A failure told in words alone: "what: strerror(errno_value)", and the
  // message itself. No path is known to them.
  static Status from_errno(std::string_view what, int errno_value);
  static Status failure(std::string message);

  bool is_ok() const { return action_ == Action::none; }
  Action action() const { return action_; }
  // The file the failure concerns; empty for from_errno and failure.
  const std::string& path() const { return path_; }
  // 0 when the reason is in words.
  int errno_value() const { return errno_; }
  // strerror(errno_value), or the words.
  std::string reason() const;
  // What was done, as words that go after "cannot ": "write",
  // "create a file beside". Empty for Action::other.
  static std::string_view doing(Action action);
  // The whole failure in plain words, as a log has it: "cannot write PATH:
  // reason", or the words of from_errno and failure; "" when ok. The faces
  // format a Status their own way.
  std::string message() const;

 private:
  Status() = default;
  Status(Action action, std::string path, int errno_value, std::string words)
      : action_(action), path_(std::move(path)), errno_(errno_value), words_(std::move(words)) {}

  Action action_ = Action::none;
  std::string path_;
  int errno_ = 0;
  std::string words_;  // the reason, or for Action::other what was done
};

}  // namespace belz::files
