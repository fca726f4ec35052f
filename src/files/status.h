// The outcome of a file operation, with the reason in words.
#pragma once

#include <string>
#include <string_view>

namespace belz::files {

// The outcome of a file operation: ok, or what went wrong, in words.
class [[nodiscard]] Status {
 public:
  static Status ok() { return Status(""); }
  // "what: strerror(errno_value)".
  static Status from_errno(std::string_view what, int errno_value);
  static Status failure(std::string message) { return Status(std::move(message)); }

  bool is_ok() const { return message_.empty(); }
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : message_(std::move(message)) {}
  std::string message_;
};

}  // namespace belz::files
