#include "simd/simd.h"

#include <vector>

namespace belz::simd {

namespace {

std::vector<Simd> find_simd() {
  std::vector<Simd> sets = {Simd::plain};
#if defined(__x86_64__) && defined(__SSE2__)
  __builtin_cpu_init();  // may run before the constructors that would call it
  sets.push_back(Simd::sse2);
  if (!__builtin_cpu_supports("avx2")) return sets;
  sets.push_back(Simd::avx2);
  // What the AVX-512 loops use beside the vectors: masks of bytes and of
  // 16-bit words, 256-bit forms, the byte compression and the bit deposit.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt")) {
    sets.push_back(Simd::avx512);
  }
#endif
  return sets;
}

}  // namespace

std::span<const Simd> simd_here() {
  static const std::vector<Simd> kHere = find_simd();
  return kHere;
}

Simd best_simd() {
  static const Simd kBest = simd_here().back();
  return kBest;
}

std::string_view simd_name(Simd simd) {
  switch (simd) {
    case Simd::plain:
      return "plain";
    case Simd::sse2:
      return "sse2";
    case Simd::avx2:
      return "avx2";
    case Simd::avx512:
      return "avx512";
  }
  return "?";
}

}  // namespace belz::simd
