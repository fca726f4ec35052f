// A console backend for tests: keys come from a script, the screen is kept
// as the last one presented, and delays pass in virtual time at once: the
// clock stands still but for them, so that a command that looks at the time
// sees no time pass while it works.
//
// A read that finds the script empty throws ScriptExhausted, so a test that
// waits for a key its script does not hold fails at once instead of hanging.
// A script may instead end with hang_up(), after which reads throw
// TerminalClosed as a terminal that went away does.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string_view>

#include "console/console.h"

namespace belz::console {

class ScriptExhausted : public std::logic_error {
 public:
  ScriptExhausted() : std::logic_error("the script holds no further key") {}
};

class ScriptedBackend : public Backend {
 public:
  ScriptedBackend();
  ~ScriptedBackend() override;
  ScriptedBackend(const ScriptedBackend&) = delete;
  ScriptedBackend& operator=(const ScriptedBackend&) = delete;

  // Each byte of the text is one key code: "\r" is Enter, "\x1b" Esc.
  ScriptedBackend& type(std::string_view text);
  // A key without a character code: 0, then its second code (console::key).
  ScriptedBackend& press(unsigned char second_code);
  ScriptedBackend& code(unsigned char code);
  ScriptedBackend& hang_up();

  void present(const Screen& screen) override;
  unsigned char read_code() override;
  bool code_waiting(bool block) override;
  void sleep_ms(int milliseconds) override;
  // Always readable: a wait that watches it takes the next key of the
  // script at once, and fails the test when the script holds none.
  platform::Watched key_fds() const override;
  bool code_arrived() override { return code_waiting(true); }
  // The delays so far; a test that needs time to pass while a command works
  // overrides it.
  std::int64_t now_ms() override { return elapsed_ms_; }

  // The screen as the user last saw it.
  const Screen& shown() const { return shown_; }
  // The screen as it stood during the last delay.
  const Screen& shown_during_delay() const { return delayed_; }
  std::size_t keys_left() const { return codes_.size(); }
  std::int64_t elapsed_ms() const { return elapsed_ms_; }

 private:
  // A pipe holding one byte, never read; made when first asked for, as
  // few scripts wait for anything but keys and a fuzzer makes a backend
  // for each input.
  mutable int always_ready_[2] = {-1, -1};
  std::deque<unsigned char> codes_;
  bool hung_up_ = false;
  Screen shown_;
  Screen delayed_;
  std::int64_t elapsed_ms_ = 0;
};

}  // namespace belz::console
