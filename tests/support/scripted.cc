/*
 * Plays a queue of key codes to the console and keeps the screens it presents. type, press and
 * code fill the queue, and each returns the backend so that calls can be chained. Reads go through
 * code_waiting, which decides what an empty queue means.
 */
#include "support/scripted.h"

#include <fcntl.h>
#include <unistd.h>

namespace belz::console {

ScriptedBackend::ScriptedBackend() = default;

platform::Watched ScriptedBackend::key_fds() const {
  // The byte is written once and stays in the pipe, so the read end polls as ready from then on.
  if (always_ready_[0] < 0 && platform::open_pipe(&always_ready_[0], &always_ready_[1])) {
    [[maybe_unused]] ssize_t put = ::write(always_ready_[1], "k", 1);
  }
  return platform::Watched(always_ready_[0]);
}

ScriptedBackend::~ScriptedBackend() {
  for (int fd : always_ready_) {
    if (fd >= 0) ::close(fd);
  }
}

ScriptedBackend& ScriptedBackend::type(std::string_view text) {
  for (char c : text) codes_.push_back(static_cast<unsigned char>(c));
  return *this;
}

ScriptedBackend& ScriptedBackend::press(unsigned char second_code) {
  codes_.push_back(0);
  codes_.push_back(second_code);
  return *this;
}

ScriptedBackend& ScriptedBackend::code(unsigned char value) {
  codes_.push_back(value);
  return *this;
}

ScriptedBackend& ScriptedBackend::hang_up() {
  hung_up_ = true;
  return *this;
}

void ScriptedBackend::present(const Screen& screen) { shown_ = screen; }

unsigned char ScriptedBackend::read_code() {
  // Throws when the queue is empty, so front() below has an element to give.
  code_waiting(true);
  unsigned char value = codes_.front();
  codes_.pop_front();
  return value;
}

bool ScriptedBackend::code_waiting(bool block) {
  if (!codes_.empty()) return true;
  // Looked at after the queue, so keys scripted before the hang-up are still delivered.
  if (hung_up_) throw TerminalClosed();
  if (block) throw ScriptExhausted();
  return false;
}

void ScriptedBackend::sleep_ms(int milliseconds) {
  delayed_ = shown_;
  elapsed_ms_ += milliseconds;
}

}  // namespace belz::console
