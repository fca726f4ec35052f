// Built with -mavx2 (see CMakeLists.txt) and called only where the
// processor has AVX2.
#include "files/text_scan_lanes.h"

#if defined(__x86_64__) && defined(__AVX2__)
#include <immintrin.h>

namespace belz::files::detail {
namespace {

struct Avx2Lanes {
  using Lane = __m256i;
  static constexpr std::size_t kWidth = 32;
  static Lane load(const char* at) { return _mm256_loadu_si256(reinterpret_cast<const Lane*>(at)); }
  static Lane is(Lane bytes, char byte) { return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(byte)); }
  static Lane either(Lane a, Lane b) { return _mm256_or_si256(a, b); }
  static Lane but_not(Lane a, Lane b) { return _mm256_andnot_si256(b, a); }
  static Lane plus(Lane a, Lane b) { return _mm256_add_epi8(a, b); }
  static Lane is_same(Lane a, Lane b) { return _mm256_cmpeq_epi8(a, b); }
  static Lane looked_up(const char (&table)[16], Lane bytes) {
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table));
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(half), bytes);
  }
  static unsigned mask(Lane bytes) { return static_cast<unsigned>(_mm256_movemask_epi8(bytes)); }
};

}  // namespace

LaneScan find_text_control_avx2(const char* begin, std::size_t size) {
  return find_text_control_in_lanes<Avx2Lanes>(begin, size);
}

LaneScan find_text_change_avx2(const char* begin, std::size_t size) {
  return find_text_change_in_lanes<Avx2Lanes, likely_changes_at<Avx2Lanes>>(begin, size);
}

}  // namespace belz::files::detail
#endif
