// A /dev/tty prompt for tests: lines and key codes from a script.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/tty_prompt.h"

namespace belz::cli {

// A terminal that answers from a script and fails the test when asked for
// more than it holds.
class ScriptedPrompt final : public terminal::Prompt {
 public:
  // ends: the terminal goes away after the last code, rather than the
  // test failing when one more is asked.
  ScriptedPrompt(std::deque<std::optional<std::string>> lines, std::string codes, bool ends = false)
      : lines_(std::move(lines)), codes_(std::move(codes)), ends_(ends) {}
  void write(std::string_view text) override { shown += text; }
  std::optional<std::string> read_line() override {
    if (lines_.empty()) {
      ADD_FAILURE() << "a line was asked that the script does not hold";
      return std::nullopt;
    }
    auto line = lines_.front();
    lines_.pop_front();
    return line;
  }
  // Bytes and codes come from the same script.
  int read_byte() override { return read_code(); }
  int read_code() override {
    if (next_ == codes_.size()) {
      if (ends_) return -1;
      ADD_FAILURE() << "a key was asked that the script does not hold";
      return -1;
    }
    return static_cast<unsigned char>(codes_[next_++]);
  }
  bool used_up() const { return lines_.empty() && next_ == codes_.size(); }
  std::string shown;

 private:
  std::deque<std::optional<std::string>> lines_;
  std::string codes_;
  std::size_t next_ = 0;
  bool ends_;
};

}  // namespace belz::cli
