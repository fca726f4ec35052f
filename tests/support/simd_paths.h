// The block loops' instruction-set paths as parameters of tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "files/simd.h"

namespace belz::files {

// Prints a path as its name ("sse2"), so that listed test names show the
// name instead of the value's raw bytes.
inline void PrintTo(Simd simd, std::ostream* out) { *out << simd_name(simd); }

}  // namespace belz::files

namespace belz::testing {

// Names a case after the path it runs on.
inline std::string path_name(const ::testing::TestParamInfo<files::Simd>& info) {
  return std::string(files::simd_name(info.param));
}

}  // namespace belz::testing
