// Built for AVX-512 with its byte compression (see CMakeLists.txt) and
// called only where the processor has it. A lane of 32 characters is
// widened to 32 16-bit pairs in one 512-bit vector, and the bytes to keep
// are compressed to the front of it: the carriage returns dropped as text
// is encrypted, a carriage return put before each line feed as text is
// restored, with no branch on where they stand and one store a lane.
#include "engine/pair_lanes.h"

#if defined(__x86_64__) && defined(__AVX512VBMI2__) && defined(__BMI2__)
#include <immintrin.h>

#include <cstdint>

namespace belz::engine::detail {
namespace {

constexpr unsigned kWidth = 32;

// Bit k of a 32-bit mask as bit 2k of a 64-bit one, for the first byte
// of pair k.
[[gnu::always_inline]] inline std::uint64_t first_bytes(std::uint32_t mask) {
  return _pdep_u64(mask, 0x5555555555555555ull);
}

// Stores the bytes of the lane whose bits are set in keep, in order, at
// out: `kept` of them, counted apart so that the next lane's place does not
// wait for the mask. Writes 64 bytes at out.
[[gnu::always_inline]] inline char* store_kept(__m512i lane, __mmask64 keep, unsigned kept,
                                               char* out) {
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, lane));
  return out + kept;
}

// The pairs of 32 characters, as mark() makes them: the character in the
// low byte of each 16-bit pair, its marker in the high byte.
[[gnu::always_inline]] inline __m512i pairs_of(__m256i text, __m256i key) {
  const __m256i keyed = _mm256_xor_si256(text, key);
  const __mmask32 control = _mm256_cmpgt_epi8_mask(_mm256_set1_epi8(32), keyed);
  const __m256i flipped = _mm256_mask_blend_epi8(
      control, keyed, _mm256_xor_si256(keyed, _mm256_set1_epi8(static_cast<char>(kFlip))));
  const __m512i marker =
      _mm512_mask_blend_epi16(control, _mm512_set1_epi16(static_cast<short>(kMarkerPlain << 8)),
                              _mm512_set1_epi16(static_cast<short>(kMarkerFlipped << 8)));
  return _mm512_or_si512(_mm512_cvtepu8_epi16(flipped), marker);
}

// The text, 32 characters at a time, with a carriage return before each
// line feed: each character widened to a pair whose first byte is a
// carriage return, which is kept only before a line feed.
[[gnu::always_inline]] inline char* write_lines_of(__m512i wide, char* out) {
  const __mmask32 feeds = _mm512_cmpeq_epi16_mask(wide, _mm512_set1_epi16('\n'));
  const __m512i lines =
      _mm512_or_si512(_mm512_slli_epi16(wide, 8), _mm512_set1_epi16(kCarriageReturn));
  return store_kept(lines, first_bytes(feeds) | 0xaaaaaaaaaaaaaaaaull,
                    kWidth + static_cast<unsigned>(__builtin_popcount(feeds)), out);
}

// The pairs of a lane of text at out, without those of the characters
// whose bits are set in dropped.
[[gnu::always_inline]] inline char* encrypt_lane_dropping(__m256i text, std::uint32_t dropped,
                                                          __m256i key, char* out) {
  return store_kept(pairs_of(text, key), ~(3 * first_bytes(dropped)),
                    2 * (kWidth - static_cast<unsigned>(__builtin_popcount(dropped))), out);
}

[[gnu::always_inline]] inline __m256i lane_at(const char* in) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
}

[[gnu::always_inline]] inline std::uint32_t mask_of(__m256i lane, char byte) {
  return _mm256_cmpeq_epi8_mask(lane, _mm256_set1_epi8(byte));
}

constexpr unsigned kGroup = 8 * kWidth;

// Which of the two bytes the eight lanes from in hold.
struct GroupControls {
  bool cr;
  bool ctrl_z;
};

[[gnu::always_inline]] inline GroupControls controls_in_group(const char* in) {
  __mmask64 cr = 0;
  __mmask64 ctrl_z = 0;
  for (unsigned i = 0; i < kGroup; i += 2 * kWidth) {
    const __m512i lanes = _mm512_loadu_si512(in + i);
    cr |= _mm512_cmpeq_epi8_mask(lanes, _mm512_set1_epi8(kCarriageReturn));
    ctrl_z |= _mm512_cmpeq_epi8_mask(lanes, _mm512_set1_epi8(kCtrlZ));
  }
  return {cr != 0, ctrl_z != 0};
}

// The pairs of 64 characters in two vectors, in order: the text's 64-bit
// quarters are first set so that the low and high halves of each 128-bit
// lane hold the eight characters whose pairs that lane holds in the first
// and in the second vector, and a byte unpack then lays each character
// beside its marker, with no widening.
struct WidePairs {
  __m512i first;
  __m512i second;
};

[[gnu::always_inline]] inline WidePairs pairs_of_wide(__m512i text, __m512i key) {
  const __m512i order = _mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0);
  // Zero-masked with every lane kept: the plain form trips GCC 12's
  // maybe-uninitialized warning inside its own header.
  const __m512i keyed = _mm512_xor_si512(_mm512_maskz_permutexvar_epi64(0xff, order, text), key);
  const __mmask64 control = _mm512_cmpgt_epi8_mask(_mm512_set1_epi8(32), keyed);
  const __m512i stored = _mm512_mask_blend_epi8(
      control, keyed, _mm512_xor_si512(keyed, _mm512_set1_epi8(static_cast<char>(kFlip))));
  const __m512i markers =
      _mm512_mask_blend_epi8(control, _mm512_set1_epi8(static_cast<char>(kMarkerPlain)),
                             _mm512_set1_epi8(static_cast<char>(kMarkerFlipped)));
  return {_mm512_unpacklo_epi8(stored, markers), _mm512_unpackhi_epi8(stored, markers)};
}

// The pairs of 64 bytes of text without the carriage returns whose bits
// are set in cr: the text is compressed first, and its pairs stored whole,
// 128 bytes of which the next store writes over those past the pairs kept.
[[gnu::always_inline]] inline char* encrypt_wide_dropping(__m512i text, __mmask64 cr, __m512i key,
                                                          char* out) {
  const WidePairs pairs = pairs_of_wide(_mm512_maskz_compress_epi8(~cr, text), key);
  _mm512_storeu_si512(out, pairs.first);
  _mm512_storeu_si512(out + 2 * kWidth, pairs.second);
  return out + 2 * (2 * kWidth - static_cast<unsigned>(__builtin_popcountll(cr)));
}

}  // namespace

// A group of 256 bytes at a time: the rare Ctrl-Z is looked for in the
// whole group at once, and each 64 bytes of it are compressed, their
// carriage returns dropped, and made pairs, with no branch on where the
// carriage returns stand. The lanes of a group with a Ctrl-Z go one at a
// time, up to the one that holds it, whose pairs before the Ctrl-Z end the
// text. Told to, the groups also look for a carriage return without a line
// feed after it, reading the byte after each group too.
template <bool kFindLoneReturns>
TextLanes pairs_of_text(const char* in, const char* end, unsigned char key, char* pairs) {
  const __m256i key_lane = _mm256_set1_epi8(static_cast<char>(key));
  const __m512i key_wide = _mm512_set1_epi8(static_cast<char>(key));
  char* out = pairs;
  __mmask64 lone = 0;
  constexpr std::ptrdiff_t kAfter = kFindLoneReturns ? 1 : 0;
  // 64 bytes write 128, and the pairs never run ahead of twice the bytes
  // taken, so the writes stay inside the 2 * (end - in) bytes.
  for (; end - in >= static_cast<std::ptrdiff_t>(kGroup) + kAfter; in += kGroup) {
    const GroupControls controls = controls_in_group(in);
    if (controls.ctrl_z) break;
    for (unsigned i = 0; i < kGroup; i += 2 * kWidth) {
      const __m512i text = _mm512_loadu_si512(in + i);
      if (controls.cr) {
        const __mmask64 cr = _mm512_cmpeq_epi8_mask(text, _mm512_set1_epi8(kCarriageReturn));
        if constexpr (kFindLoneReturns) {
          const __m512i next = _mm512_loadu_si512(in + i + 1);
          lone |= cr & ~_mm512_cmpeq_epi8_mask(next, _mm512_set1_epi8('\n'));
        }
        out = encrypt_wide_dropping(text, cr, key_wide, out);
      } else {
        const WidePairs made = pairs_of_wide(text, key_wide);
        _mm512_storeu_si512(out, made.first);
        _mm512_storeu_si512(out + 2 * kWidth, made.second);
        out += 4 * kWidth;
      }
    }
  }
  const bool lone_return = lone != 0;
  const char* const looked_to = in;
  for (; end - in >= static_cast<std::ptrdiff_t>(kWidth); in += kWidth) {
    const __m256i text = lane_at(in);
    const std::uint32_t ctrl_z = mask_of(text, kCtrlZ);
    // The characters from the first Ctrl-Z on are dropped too.
    const std::uint32_t text_ends = ctrl_z == 0 ? 0 : ~((ctrl_z & (0u - ctrl_z)) - 1);
    out = encrypt_lane_dropping(text, mask_of(text, kCarriageReturn) | text_ends, key_lane, out);
    if (ctrl_z != 0) return {in, out, true, lone_return, looked_to};
  }
  return {in, out, false, lone_return, looked_to};
}

TextLanes encrypt_text_avx512(const char* in, const char* end, unsigned char key, char* pairs) {
  return pairs_of_text<false>(in, end, key, pairs);
}

TextLanes encrypt_text_finding_returns_avx512(const char* in, const char* end, unsigned char key,
                                              char* pairs) {
  return pairs_of_text<true>(in, end, key, pairs);
}

LinesLanes expand_line_ends_avx512(const char* in, const char* end, char* out) {
  // A lane writes 64 bytes, and the lines never run ahead of twice the
  // characters taken, so the writes stay inside the 2 * (end - in) bytes.
  for (; end - in >= static_cast<std::ptrdiff_t>(kWidth); in += kWidth) {
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    out = write_lines_of(_mm512_cvtepu8_epi16(text), out);
  }
  return {in, out, true};
}

// The pairs decrypted in place in their 16-bit halves, and written as
// lines straight from there. Told to, the lanes also look for a carriage
// return or a Ctrl-Z among the characters, which the markers' check does
// not see: where every marker is good, no other byte could hold one.
template <bool kLookForControls>
LinesLanes lines_of_pairs(const char* pairs, std::size_t count, unsigned char key, char* out) {
  const __m512i key_pairs = _mm512_set1_epi16(key);
  const __m512i markers = _mm512_set1_epi16(static_cast<short>(0xff00));
  std::uint32_t bad = 0;
  std::uint32_t controls = 0;
  std::size_t i = 0;
  for (; i + kWidth <= count; i += kWidth) {
    const __m512i lane = _mm512_loadu_si512(pairs + 2 * i);
    const __m512i marker = _mm512_and_si512(lane, markers);
    const __mmask32 flipped =
        _mm512_cmpeq_epi16_mask(marker, _mm512_set1_epi16(static_cast<short>(kMarkerFlipped << 8)));
    const __mmask32 plain =
        _mm512_cmpeq_epi16_mask(marker, _mm512_set1_epi16(static_cast<short>(kMarkerPlain << 8)));
    bad |= ~static_cast<std::uint32_t>(flipped | plain);
    const __m512i stored = _mm512_and_si512(lane, _mm512_set1_epi16(0x00ff));
    if constexpr (kLookForControls) {
      controls |= _mm512_cmpeq_epi16_mask(stored, _mm512_set1_epi16(kCarriageReturn)) |
                  _mm512_cmpeq_epi16_mask(stored, _mm512_set1_epi16(kCtrlZ));
    }
    const __m512i keyed = _mm512_xor_si512(stored, key_pairs);
    out = write_lines_of(
        _mm512_mask_blend_epi16(flipped, keyed, _mm512_xor_si512(keyed, _mm512_set1_epi16(kFlip))),
        out);
  }
  return {pairs + 2 * i, out, bad == 0, controls != 0};
}

LinesLanes decrypt_lines_avx512(const char* pairs, std::size_t count, unsigned char key,
                                char* out) {
  return lines_of_pairs<false>(pairs, count, key, out);
}

LinesLanes decrypt_checked_lines_avx512(const char* pairs, std::size_t count, unsigned char key,
                                        char* out) {
  return lines_of_pairs<true>(pairs, count, key, out);
}

}  // namespace belz::engine::detail
#endif
