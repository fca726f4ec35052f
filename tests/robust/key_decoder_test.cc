// Faults the key decoder's fuzz target found, kept as cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/decoding.h"

namespace belz::console {
namespace {

using testing::decode;

// Ctrl+@ reported with its modifier is NUL, as the byte 0 is: a 0 with the
// second code 3, never a lone 0 that would take the next key for its
// second code.
TEST(KeyDecoderFaults, CtrlAtReportedWithItsModifierIsAWholeKey) {
  for (const std::string& bytes : {std::string("\x1b[64;5u"), std::string("\x1b[27;5;64~"),
                                   std::string("\x1b[\x1b[64;5u"), std::string(1, '\0')}) {
    EXPECT_EQ(decode(bytes + "q"), (std::vector<int>{0, 3, 'q'})) << bytes.size();
  }
}

}  // namespace
}  // namespace belz::console
