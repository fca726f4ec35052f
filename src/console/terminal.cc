#include "console/terminal.h"

namespace belz::console {

TerminalBackend::~TerminalBackend() = default;

std::unique_ptr<TerminalBackend> TerminalBackend::open(std::string* error) {
  if (error) *error = "the terminal backend is not built yet";
  return nullptr;
}

}  // namespace belz::console
