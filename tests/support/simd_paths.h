// The block loops' instruction-set paths as parameters of tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "simd/simd.h"

namespace belz::simd {

// Prints a path as its name ("sse2"), so that listed test names show the
// name instead of the value's raw bytes; beside the type, where every
// test that takes it as a parameter finds it.
inline void PrintTo(Simd simd, std::ostream* out) { *out << simd_name(simd); }

}  // namespace belz::simd

namespace belz::testing {

// Names a case after the path it runs on.
inline std::string path_name(const ::testing::TestParamInfo<simd::Simd>& info) {
  return std::string(simd::simd_name(info.param));
}

}  // namespace belz::testing
