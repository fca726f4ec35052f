// The SSE2 lane operations the block loops of the files and cipher rooms
// are written with, and BELZ_X86_VECTORS, defined where this build has the
// x86 vector sets. For files built for every x86-64 processor only: a file
// built for AVX2 or AVX-512 includes simd/lanes_avx2.h instead. The
// operations have internal linkage, so that each file gets its own copy,
// built for its own target, and the linker can pick no copy built for
// another. They use no library code, for the same reason.
#pragma once

#if defined(__x86_64__) && defined(__SSE2__)
#define BELZ_X86_VECTORS 1
#include <immintrin.h>

#include <cstddef>

namespace belz::simd {
namespace {

// Lane, kWidth (bytes) and operations on lanes: bytes are equal where
// 0xff, and pairs where 0xffff; "pairs" are the 16-bit halves of a lane.
struct Sse2Lanes {
  using Lane = __m128i;
  static constexpr std::size_t kWidth = 16;
  static Lane load(const char* at) { return _mm_loadu_si128(reinterpret_cast<const Lane*>(at)); }
  static void store(char* at, Lane lane) { _mm_storeu_si128(reinterpret_cast<Lane*>(at), lane); }
  static Lane bytes_of(unsigned char byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
  // Every pair holding the byte in its high half.
  static Lane pairs_of(unsigned char high) { return _mm_set1_epi16(static_cast<short>(high << 8)); }
  static Lane equal(Lane a, Lane b) { return _mm_cmpeq_epi8(a, b); }
  static Lane is(Lane bytes, char byte) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte)); }
  static Lane equal_pairs(Lane a, Lane b) { return _mm_cmpeq_epi16(a, b); }
  static Lane either(Lane a, Lane b) { return _mm_or_si128(a, b); }
  static Lane both(Lane a, Lane b) { return _mm_and_si128(a, b); }
  static Lane but_not(Lane a, Lane b) { return _mm_andnot_si128(b, a); }
  static Lane differ(Lane a, Lane b) { return _mm_xor_si128(a, b); }
  // One bit a byte, its top bit.
  static unsigned mask(Lane bytes) { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); }
  static bool any(Lane lane) { return mask(lane) != 0; }
  static bool all(Lane lane) { return mask(lane) == 0xffff; }
  // The low and the high bytes of the sixteen pairs at `at`, in order,
  // apart: the characters and the markers of the pair format.
  static void split(const char* at, Lane& low, Lane& high) {
    const Lane first = load(at);
    const Lane second = load(at + kWidth);
    const Lane low_bytes = _mm_set1_epi16(0x00ff);
    low = _mm_packus_epi16(_mm_and_si128(first, low_bytes), _mm_and_si128(second, low_bytes));
    high = _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8));
  }
};

}  // namespace
}  // namespace belz::simd

#endif
