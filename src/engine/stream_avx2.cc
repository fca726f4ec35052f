// Built with -mavx2 (see CMakeLists.txt) and called only where the
// processor has AVX2.
#include "engine/pair_lanes.h"

#if defined(__x86_64__) && defined(__AVX2__)
#include <immintrin.h>

namespace belz::engine::detail {
namespace {

struct Avx2Lanes {
  using Lane = __m256i;
  static constexpr std::size_t kWidth = 32;
  static Lane load(const char* at) { return _mm256_loadu_si256(reinterpret_cast<const Lane*>(at)); }
  static void store(char* at, Lane lane) { _mm256_storeu_si256(reinterpret_cast<Lane*>(at), lane); }
  static Lane bytes_of(unsigned char byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
  static Lane pairs_of(unsigned char high) {
    return _mm256_set1_epi16(static_cast<short>(high << 8));
  }
  static Lane equal(Lane a, Lane b) { return _mm256_cmpeq_epi8(a, b); }
  static Lane equal_pairs(Lane a, Lane b) { return _mm256_cmpeq_epi16(a, b); }
  static Lane either(Lane a, Lane b) { return _mm256_or_si256(a, b); }
  static Lane both(Lane a, Lane b) { return _mm256_and_si256(a, b); }
  static Lane differ(Lane a, Lane b) { return _mm256_xor_si256(a, b); }
  static bool any(Lane lane) { return !_mm256_testz_si256(lane, lane); }
  static bool all(Lane lane) { return _mm256_movemask_epi8(lane) == -1; }
  // Packing works in 128-bit halves, so the packed quarters are put back
  // in order.
  static void split(const char* at, Lane& stored, Lane& marker) {
    const Lane first = load(at);
    const Lane second = load(at + kWidth);
    const Lane low_bytes = _mm256_set1_epi16(0x00ff);
    stored = _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_and_si256(first, low_bytes),
                                                          _mm256_and_si256(second, low_bytes)),
                                      0xd8);
    marker = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_srli_epi16(first, 8), _mm256_srli_epi16(second, 8)), 0xd8);
  }
};

}  // namespace

LaneRun check_pairs_avx2(const char* begin, std::size_t size) {
  return check_pairs_in_lanes<Avx2Lanes>(begin, size);
}

LaneRun decrypt_pairs_avx2(const char* pairs, std::size_t count, unsigned char key, char* text) {
  return decrypt_pairs_in_lanes<Avx2Lanes>(pairs, count, key, text);
}

}  // namespace belz::engine::detail
#endif
