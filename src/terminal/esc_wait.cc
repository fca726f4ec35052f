/*
 * Turns ESCDELAY into a pause in milliseconds, with a default for unusable text.
 */
#include "terminal/esc_wait.h"

#include <cstdlib>

namespace belz::terminal {
namespace {

constexpr int kDefaultEscWaitMs = 40;
constexpr int kMostEscWaitMs = 10000;

}  // namespace

int esc_wait_ms() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return kDefaultEscWaitMs;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // "25ms" leaves end at the m and gives 40; overflow yields LONG_MAX, also refused.
  if (*end != '\0' || value < 0 || value > kMostEscWaitMs) return kDefaultEscWaitMs;
  return static_cast<int>(value);
}

}  // namespace belz::terminal
