/*
 * Pins number_from_text by a table: leading spaces and one sign are accepted, digits count up to
 * the first other character, and the value wraps into signed 16 bits.
 */
#include "text/number.h"

#include <gtest/gtest.h>

namespace belz::text {
namespace {

TEST(NumberFromText, TakesSignAndDigitsModulo65536) {
  struct Case {
    const char* text;
    // 99999999999 leaves 59391 modulo 65536; that is above 32767, so it reads as 59391 - 65536 =
    // -6145.
    int expected;
  } cases[] = {
      {"0", 0},          {"16", 16},
      {"-1", -1},        {"abc", 0},
      {"15", 15},        {"3x", 3},
      {"+2", 2},         {"65537", 1},
      {"", 0},           {"  7", 7},
      {"32768", -32768}, {"-32769", 32767},
      {"+-3", 0},        {"99999999999", -6145},
  };
  for (const auto& c : cases) EXPECT_EQ(number_from_text(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace belz::text
