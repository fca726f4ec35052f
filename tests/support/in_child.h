// Tests of what an ending signal does: a noted ending signal stays noted for
// the life of the process, so each case runs in a child process of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "signals/signals.h"

namespace belz::testing {

// Runs body in a child with the signals installed; passes when body returns
// true. A watchdog ends a child that waits for ever, failing the test.
inline void expect_in_child(const std::function<bool()>& body) {
  EXPECT_EXIT(
      {
        ::alarm(30);
        std::exit(signals::install() && body() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The condition, told on standard error when it holds, so that a child's
// failure says which check failed.
inline bool fails(bool condition, const char* what) {
  if (condition) std::fprintf(stderr, "failed: %s\n", what);
  return condition;
}

}  // namespace belz::testing
