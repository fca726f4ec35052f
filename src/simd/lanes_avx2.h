// The AVX2 lane operations the block loops of the files and cipher rooms
// are written with, as simd/lanes_sse2.h gives them for SSE2. For files
// built with -mavx2 alone (not for AVX-512), which run only where the
// processor has AVX2; internal linkage and no library code, as there.
#pragma once

#if defined(__x86_64__) && defined(__AVX2__)
#include <immintrin.h>

#include <cstddef>

namespace belz::simd {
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
  static Lane is(Lane bytes, char byte) { return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(byte)); }
  static Lane equal_pairs(Lane a, Lane b) { return _mm256_cmpeq_epi16(a, b); }
  static Lane either(Lane a, Lane b) { return _mm256_or_si256(a, b); }
  static Lane both(Lane a, Lane b) { return _mm256_and_si256(a, b); }
  static Lane but_not(Lane a, Lane b) { return _mm256_andnot_si256(b, a); }
  static Lane differ(Lane a, Lane b) { return _mm256_xor_si256(a, b); }
  // Bytewise, with wrap-around.
  static Lane plus(Lane a, Lane b) { return _mm256_add_epi8(a, b); }
  // Each byte replaced by the entry of the 16-byte table for its low four
  // bits, 0 where its top bit is set.
  static Lane looked_up(const char (&table)[16], Lane bytes) {
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table));
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(half), bytes);
  }
  static unsigned mask(Lane bytes) { return static_cast<unsigned>(_mm256_movemask_epi8(bytes)); }
  static unsigned mask_of(Lane lane, char byte) { return mask(is(lane, byte)); }
  static bool any(Lane lane) { return !_mm256_testz_si256(lane, lane); }
  static bool all(Lane lane) { return _mm256_movemask_epi8(lane) == -1; }
  // As Sse2Lanes::split. Packing works in 128-bit halves, so the packed
  // quarters are put back in order.
  static void split(const char* at, Lane& low, Lane& high) {
    const Lane first = load(at);
    const Lane second = load(at + kWidth);
    const Lane low_bytes = _mm256_set1_epi16(0x00ff);
    low = _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_and_si256(first, low_bytes),
                                                       _mm256_and_si256(second, low_bytes)),
                                   0xd8);
    high = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_srli_epi16(first, 8), _mm256_srli_epi16(second, 8)), 0xd8);
  }
};

}  // namespace
}  // namespace belz::simd

#endif
