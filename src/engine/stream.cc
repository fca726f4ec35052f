#include "engine/stream.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/pair_format.h"
#include "engine/pair_lanes.h"

#if defined(__x86_64__) && defined(__SSE2__)
#define BELZ_X86_VECTORS 1
#include <immintrin.h>
#endif

namespace belz::engine {

namespace {

const unsigned char* bytes(std::span<const char> text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The plain loops: all there is on a machine without vector loops, and what
// the vector loops leave their last bytes to.
namespace plain {

void encrypt_from(std::size_t i, std::span<const char> text, unsigned char key, char* pairs) {
  const unsigned char* in = bytes(text);
  auto* out = reinterpret_cast<unsigned char*>(pairs);
  for (; i < text.size(); ++i) {
    const Pair pair = encrypt_char(in[i], key);
    out[2 * i] = pair.character;
    out[2 * i + 1] = pair.marker;
  }
}

using detail::kCarriageReturn;
using detail::kCtrlZ;

TextPairs encrypt_text(const char* in, const char* end, unsigned char key, char* pairs) {
  char* out = pairs;
  for (; in < end; ++in) {
    if (*in == kCtrlZ) return {static_cast<std::size_t>(out - pairs) / 2, true};
    // Written always, kept only when it is not a carriage return: no branch
    // on the common byte.
    const Pair pair = encrypt_char(static_cast<unsigned char>(*in), key);
    out[0] = static_cast<char>(pair.character);
    out[1] = static_cast<char>(pair.marker);
    out += *in == kCarriageReturn ? 0 : 2;
  }
  return {static_cast<std::size_t>(out - pairs) / 2, false};
}

bool markers_valid_from(std::size_t i, std::span<const char> pairs) {
  const unsigned char* in = bytes(pairs);
  const std::size_t count = pairs.size() / 2;
  unsigned char bad = 0;
  for (; i < count; ++i) bad |= static_cast<unsigned char>(!is_marker(in[2 * i + 1]));
  return bad == 0;
}

PairCheck check_pairs_from(std::size_t i, std::span<const char> raw) {
  const unsigned char* in = bytes(raw);
  unsigned char bad = 0;
  for (; i < raw.size(); ++i) {
    if (in[i] == kCarriageReturn || in[i] == kCtrlZ) break;
    bad |= static_cast<unsigned char>(i % 2 == 1 && !is_marker(in[i]));
  }
  return {i, bad == 0};
}

bool decrypt_from(std::size_t i, std::span<const char> pairs, unsigned char key, char* text) {
  const unsigned char* in = bytes(pairs);
  auto* out = reinterpret_cast<unsigned char*>(text);
  const std::size_t count = pairs.size() / 2;
  unsigned char bad = 0;
  for (; i < count; ++i) {
    const Pair pair = {in[2 * i], in[2 * i + 1]};
    out[i] = decrypt_pair(pair, key);
    bad |= static_cast<unsigned char>(!is_marker(pair.marker));
  }
  return bad == 0;
}

char* expand_from(const char* at, const char* end, char* to) {
  while (at < end) {
    const auto* feed =
        static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    const char* stop = feed == nullptr ? end : feed;
    std::memcpy(to, at, static_cast<std::size_t>(stop - at));
    to += stop - at;
    if (feed == nullptr) break;
    *to++ = '\r';
    *to++ = '\n';
    at = feed + 1;
  }
  return to;
}

std::size_t expand_line_ends(std::span<const char> text, char* out) {
  const char* at = text.data();
  return static_cast<std::size_t>(expand_from(at, at + text.size(), out) - out);
}

}  // namespace plain

#ifdef BELZ_X86_VECTORS

namespace sse2 {

constexpr std::size_t kLane = 16;

__m128i load_lane(const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); }

void store_lane(void* at, __m128i lane) { _mm_storeu_si128(static_cast<__m128i*>(at), lane); }

// The stored characters and the markers of a lane of keyed characters, as
// mark() makes them: a control character (signed, below 32) is flipped and
// marked "d".
void mark_lane(__m128i keyed, __m128i& stored, __m128i& marker) {
  const __m128i control = _mm_cmpgt_epi8(_mm_set1_epi8(32), keyed);
  stored = _mm_xor_si128(keyed, _mm_and_si128(control, _mm_set1_epi8(static_cast<char>(kFlip))));
  marker = _mm_xor_si128(_mm_set1_epi8(static_cast<char>(kMarkerPlain)),
                         _mm_and_si128(control, _mm_set1_epi8(kMarkerPlain ^ kMarkerFlipped)));
}

// Sixteen characters from `at` to 32 bytes of pairs.
void encrypt_lane(const char* at, __m128i key, char* pairs) {
  __m128i stored;
  __m128i marker;
  mark_lane(_mm_xor_si128(load_lane(at), key), stored, marker);
  store_lane(pairs, _mm_unpacklo_epi8(stored, marker));
  store_lane(pairs + kLane, _mm_unpackhi_epi8(stored, marker));
}

void encrypt_pairs(std::span<const char> text, unsigned char key, char* pairs) {
  const __m128i key_lane = _mm_set1_epi8(static_cast<char>(key));
  std::size_t i = 0;
  for (; i + kLane <= text.size(); i += kLane)
    encrypt_lane(text.data() + i, key_lane, pairs + 2 * i);
  plain::encrypt_from(i, text, key, pairs);
}

// Bit i set where byte i of the lane is a carriage return, and where it is
// a Ctrl-Z.
struct LaneMasks {
  unsigned cr;
  unsigned ctrl_z;
};

LaneMasks masks_of(__m128i lane) {
  const auto cr = _mm_movemask_epi8(_mm_cmpeq_epi8(lane, _mm_set1_epi8(plain::kCarriageReturn)));
  const auto z = _mm_movemask_epi8(_mm_cmpeq_epi8(lane, _mm_set1_epi8(plain::kCtrlZ)));
  return {static_cast<unsigned>(cr), static_cast<unsigned>(z)};
}

// The pairs of the first `limit` characters of a lane whose carriage
// returns are the bits of cr: each run between them is encrypted as a whole
// lane, of whose pairs only the run's count (the next run writes over the
// rest). Reads up to 32 bytes from in and writes up to 32 bytes past the
// pairs it gives.
char* encrypt_lane_runs(const char* in, unsigned cr, unsigned limit, __m128i key, char* out) {
  unsigned start = 0;
  while (cr != 0) {
    const auto at = static_cast<unsigned>(__builtin_ctz(cr));
    cr &= cr - 1;
    encrypt_lane(in + start, key, out);
    out += 2 * (at - start);
    start = at + 1;
  }
  encrypt_lane(in + start, key, out);
  return out + 2 * (limit - start);
}

// A lane of DOS text holds one carriage return more often than not, so that
// case takes no branch of its own: the lane, then the lane after the
// carriage return written over the pairs from it on. Reads up to 33 bytes
// from in and writes up to 64 bytes at out.
char* encrypt_lane_with_one_cr_at_most(const char* in, unsigned cr, __m128i key, char* out) {
  const auto at = static_cast<unsigned>(__builtin_ctz(cr | 1u << kLane));
  encrypt_lane(in, key, out);
  encrypt_lane(in + at + 1, key, out + 2 * at);
  return out + 2 * kLane - (cr != 0 ? 2 : 0);
}

TextPairs encrypt_text(std::span<const char> raw, unsigned char key, char* pairs) {
  const __m128i key_lane = _mm_set1_epi8(static_cast<char>(key));
  const char* in = raw.data();
  const char* const end = in + raw.size();
  char* out = pairs;
  // Whole lanes while three fit, since a lane may read 33 bytes; the pairs
  // never run ahead of twice the bytes taken, so the writes stay inside the
  // 2 * raw.size() bytes of pairs.
  while (end - in >= static_cast<std::ptrdiff_t>(3 * kLane)) {
    const LaneMasks m = masks_of(load_lane(in));
    if ((m.cr | m.ctrl_z) == 0) {
      encrypt_lane(in, key_lane, out);
      out += 2 * kLane;
    } else if (((m.cr & (m.cr - 1)) | m.ctrl_z) == 0) {
      out = encrypt_lane_with_one_cr_at_most(in, m.cr, key_lane, out);
    } else {
      const unsigned limit =
          m.ctrl_z != 0 ? static_cast<unsigned>(__builtin_ctz(m.ctrl_z)) : unsigned{kLane};
      out = encrypt_lane_runs(in, m.cr & ((1u << limit) - 1), limit, key_lane, out);
      if (m.ctrl_z != 0) return {static_cast<std::size_t>(out - pairs) / 2, true};
    }
    in += kLane;
  }
  const TextPairs rest = plain::encrypt_text(in, end, key, out);
  return {static_cast<std::size_t>(out - pairs) / 2 + rest.characters, rest.ctrl_z};
}

struct Sse2Lanes {
  using Lane = __m128i;
  static constexpr std::size_t kWidth = kLane;
  static Lane load(const char* at) { return load_lane(at); }
  static void store(char* at, Lane lane) { store_lane(at, lane); }
  static Lane bytes_of(unsigned char byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
  static Lane pairs_of(unsigned char high) { return _mm_set1_epi16(static_cast<short>(high << 8)); }
  static Lane equal(Lane a, Lane b) { return _mm_cmpeq_epi8(a, b); }
  static Lane equal_pairs(Lane a, Lane b) { return _mm_cmpeq_epi16(a, b); }
  static Lane either(Lane a, Lane b) { return _mm_or_si128(a, b); }
  static Lane both(Lane a, Lane b) { return _mm_and_si128(a, b); }
  static Lane differ(Lane a, Lane b) { return _mm_xor_si128(a, b); }
  static bool any(Lane lane) { return _mm_movemask_epi8(lane) != 0; }
  static bool all(Lane lane) { return _mm_movemask_epi8(lane) == 0xffff; }
  // The characters and the markers of sixteen pairs, split apart by packing
  // the low and the high byte of each 16-bit pair.
  static void split(const char* at, Lane& stored, Lane& marker) {
    const Lane first = load_lane(at);
    const Lane second = load_lane(at + kLane);
    const Lane low_bytes = _mm_set1_epi16(0x00ff);
    stored = _mm_packus_epi16(_mm_and_si128(first, low_bytes), _mm_and_si128(second, low_bytes));
    marker = _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8));
  }
};

PairCheck check_pairs(std::span<const char> raw) {
  const detail::LaneRun lanes = detail::check_pairs_in_lanes<Sse2Lanes>(raw.data(), raw.size());
  const PairCheck rest = plain::check_pairs_from(lanes.end, raw);
  return {rest.clean, rest.markers_valid && lanes.markers_valid};
}

bool decrypt_pairs(std::span<const char> pairs, unsigned char key, char* text) {
  const detail::LaneRun lanes =
      detail::decrypt_pairs_in_lanes<Sse2Lanes>(pairs.data(), pairs.size() / 2, key, text);
  const bool rest_valid = plain::decrypt_from(lanes.end, pairs, key, text);
  return lanes.markers_valid && rest_valid;
}

// A lane of text lines holds one line feed more often than not, so that case
// takes no branch of its own: the lane, then the lane from the line feed on
// written one byte further, and the carriage return between. Reads up to 32
// bytes from at and writes up to 33 bytes at to.
char* expand_lane_with_one_feed_at_most(const char* at, unsigned feeds, char* to) {
  const auto feed = static_cast<unsigned>(__builtin_ctz(feeds | 1u << kLane));
  store_lane(to, load_lane(at));
  store_lane(to + feed + 1, load_lane(at + feed));
  to[feed] = '\r';
  return to + kLane + (feeds != 0);
}

// Any lane: each run up to a line feed with one 16-byte copy, of which only
// the run counts, and the line end after it. Reads up to 32 bytes from at.
char* expand_lane(const char* at, unsigned feeds, char* to) {
  unsigned start = 0;
  while (feeds != 0) {
    const auto feed = static_cast<unsigned>(__builtin_ctz(feeds));
    feeds &= feeds - 1;
    store_lane(to, load_lane(at + start));
    to += feed - start;
    to[0] = '\r';
    to[1] = '\n';
    to += 2;
    start = feed + 1;
  }
  store_lane(to, load_lane(at + start));
  return to + (kLane - start);
}

std::size_t expand_line_ends(std::span<const char> text, char* out) {
  const char* at = text.data();
  const char* const end = at + text.size();
  char* to = out;
  // Whole lanes while three fit: a lane reads up to 32 bytes, and so its
  // writes stay inside the 2 * text.size() bytes of out.
  while (end - at >= static_cast<std::ptrdiff_t>(3 * kLane)) {
    const auto feeds = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(load_lane(at), _mm_set1_epi8('\n'))));
    to = (feeds & (feeds - 1)) == 0 ? expand_lane_with_one_feed_at_most(at, feeds, to)
                                    : expand_lane(at, feeds, to);
    at += kLane;
  }
  return static_cast<std::size_t>(plain::expand_from(at, end, to) - out);
}

}  // namespace sse2

// The same loops 32 bytes at a time, for processors with AVX2; built with
// the target attribute, so that the rest of the program runs anywhere.
#define BELZ_AVX2 __attribute__((target("avx2")))
// For the helpers of the inner loops, which must not pass vectors through
// memory in a call.
#define BELZ_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace avx2 {

constexpr std::size_t kLane = 32;

BELZ_AVX2 __m256i load_lane(const void* at) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

BELZ_AVX2 void store_lane(void* at, __m256i lane) {
  _mm256_storeu_si256(static_cast<__m256i*>(at), lane);
}

BELZ_AVX2 __m256i bytes_of(unsigned char byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }

// Thirty-two characters from `at` to 64 bytes of pairs, as mark() makes
// them. The unpacking works in 128-bit halves, so the halves are put back
// in order on the way out.
BELZ_AVX2_INLINE void encrypt_lane(const char* at, __m256i key, char* pairs) {
  const __m256i keyed = _mm256_xor_si256(load_lane(at), key);
  const __m256i control = _mm256_cmpgt_epi8(_mm256_set1_epi8(32), keyed);
  const __m256i stored = _mm256_xor_si256(keyed, _mm256_and_si256(control, bytes_of(kFlip)));
  const __m256i marker = _mm256_xor_si256(
      bytes_of(kMarkerPlain), _mm256_and_si256(control, bytes_of(kMarkerPlain ^ kMarkerFlipped)));
  const __m256i low = _mm256_unpacklo_epi8(stored, marker);   // pairs 0-7, 16-23
  const __m256i high = _mm256_unpackhi_epi8(stored, marker);  // pairs 8-15, 24-31
  store_lane(pairs, _mm256_permute2x128_si256(low, high, 0x20));
  store_lane(pairs + kLane, _mm256_permute2x128_si256(low, high, 0x31));
}

BELZ_AVX2 void encrypt_pairs(std::span<const char> text, unsigned char key, char* pairs) {
  const __m256i key_lane = bytes_of(key);
  std::size_t i = 0;
  for (; i + kLane <= text.size(); i += kLane)
    encrypt_lane(text.data() + i, key_lane, pairs + 2 * i);
  plain::encrypt_from(i, text, key, pairs);
}

BELZ_AVX2 unsigned mask_of(__m256i lane, char byte) {
  return static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(lane, _mm256_set1_epi8(byte))));
}

// As in the SSE2 loop: each run between carriage returns encrypted as a
// whole lane, of whose pairs only the run's count. Reads up to 64 bytes
// from in and writes up to 64 bytes past the pairs it gives.
BELZ_AVX2 char* encrypt_lane_runs(const char* in, unsigned cr, unsigned limit, __m256i key,
                                  char* out) {
  unsigned start = 0;
  while (cr != 0) {
    const auto at = static_cast<unsigned>(__builtin_ctz(cr));
    cr &= cr - 1;
    encrypt_lane(in + start, key, out);
    out += 2 * (at - start);
    start = at + 1;
  }
  encrypt_lane(in + start, key, out);
  return out + 2 * (limit - start);
}

// For the carriage returns among eight characters (bit k for character k),
// the byte shuffle that packs the pairs of the others to the front of their
// 16 bytes, in order.
struct PairPacking {
  std::array<std::array<unsigned char, 16>, 256> shuffle{};

  constexpr PairPacking() {
    for (unsigned dropped = 0; dropped < 256; ++dropped) {
      unsigned to = 0;
      for (unsigned k = 0; k < 8; ++k) {
        if ((dropped >> k & 1) != 0) continue;
        shuffle[dropped][to++] = static_cast<unsigned char>(2 * k);
        shuffle[dropped][to++] = static_cast<unsigned char>(2 * k + 1);
      }
      while (to < 16) shuffle[dropped][to++] = 0x80;
    }
  }
};

constexpr PairPacking kPairPacking;

// The pairs of eight characters without those whose bit is set in dropped,
// stored at out; gives the end of them. Writes 16 bytes at out.
BELZ_AVX2_INLINE char* store_kept_pairs(__m128i pairs, unsigned dropped, char* out) {
  const __m128i shuffle =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairPacking.shuffle[dropped].data()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(pairs, shuffle));
  return out + 2 * (8 - __builtin_popcount(dropped));
}

// A lane of DOS text, whose carriage returns are the bits of cr, with no
// branch on where they stand: the pairs of the lane, each quarter packed
// with a shuffle from the table. Writes up to 16 bytes past the pairs it
// gives.
BELZ_AVX2_INLINE char* encrypt_lane_dropping(const char* in, unsigned cr, __m256i key, char* out) {
  const __m256i keyed = _mm256_xor_si256(load_lane(in), key);
  const __m256i control = _mm256_cmpgt_epi8(_mm256_set1_epi8(32), keyed);
  const __m256i stored = _mm256_xor_si256(keyed, _mm256_and_si256(control, bytes_of(kFlip)));
  const __m256i marker = _mm256_xor_si256(
      bytes_of(kMarkerPlain), _mm256_and_si256(control, bytes_of(kMarkerPlain ^ kMarkerFlipped)));
  const __m256i low = _mm256_unpacklo_epi8(stored, marker);   // pairs 0-7, 16-23
  const __m256i high = _mm256_unpackhi_epi8(stored, marker);  // pairs 8-15, 24-31
  out = store_kept_pairs(_mm256_castsi256_si128(low), cr & 0xff, out);
  out = store_kept_pairs(_mm256_castsi256_si128(high), cr >> 8 & 0xff, out);
  out = store_kept_pairs(_mm256_extracti128_si256(low, 1), cr >> 16 & 0xff, out);
  return store_kept_pairs(_mm256_extracti128_si256(high, 1), cr >> 24, out);
}

// Where the pairs of a lane of text end, and whether a Ctrl-Z ended the
// text in it.
struct LanePairs {
  char* end;
  bool ctrl_z;
};

// One lane of text to pairs at out. Reads up to 64 bytes from in and
// writes up to 64 bytes past the pairs it gives.
BELZ_AVX2_INLINE LanePairs encrypt_text_lane(const char* in, __m256i key, char* out) {
  const __m256i lane = load_lane(in);
  const unsigned cr = mask_of(lane, plain::kCarriageReturn);
  const unsigned ctrl_z = mask_of(lane, plain::kCtrlZ);
  if (ctrl_z == 0) return {encrypt_lane_dropping(in, cr, key, out), false};
  const unsigned before_z = (ctrl_z & (0u - ctrl_z)) - 1;
  const auto limit = static_cast<unsigned>(__builtin_ctz(ctrl_z));
  return {encrypt_lane_runs(in, cr & before_z, limit, key, out), true};
}

// Whether any of the eight lanes from in holds a carriage return or Ctrl-Z.
BELZ_AVX2_INLINE bool any_text_control(const char* in) {
  __m256i any = _mm256_setzero_si256();
  for (std::size_t i = 0; i < 8 * kLane; i += kLane) {
    const __m256i lane = load_lane(in + i);
    any = _mm256_or_si256(any, _mm256_cmpeq_epi8(lane, _mm256_set1_epi8(plain::kCarriageReturn)));
    any = _mm256_or_si256(any, _mm256_cmpeq_epi8(lane, _mm256_set1_epi8(plain::kCtrlZ)));
  }
  return !_mm256_testz_si256(any, any);
}

// Eight lanes at a time: eight lanes of Unix text, which hold neither byte,
// are encrypted straight; in DOS text nearly every lane has a carriage
// return, and each is packed with no branch on where they stand. So the
// branch that tells the two apart goes the same way block after block.
BELZ_AVX2 TextPairs encrypt_text(std::span<const char> raw, unsigned char key, char* pairs) {
  constexpr std::size_t kGroup = 8 * kLane;
  const __m256i key_lane = bytes_of(key);
  const char* in = raw.data();
  const char* const end = in + raw.size();
  char* out = pairs;
  auto made = [&](LanePairs lane) {
    return TextPairs{static_cast<std::size_t>(lane.end - pairs) / 2, lane.ctrl_z};
  };
  // A lane may read 64 bytes; the pairs never run ahead of twice the bytes
  // taken, so the writes stay inside the 2 * raw.size() bytes of pairs.
  while (end - in >= static_cast<std::ptrdiff_t>(kGroup + kLane)) {
    if (!any_text_control(in)) {
      for (std::size_t i = 0; i < kGroup; i += kLane) encrypt_lane(in + i, key_lane, out + 2 * i);
      out += 2 * kGroup;
    } else {
      for (std::size_t i = 0; i < kGroup; i += kLane) {
        const LanePairs lane = encrypt_text_lane(in + i, key_lane, out);
        if (lane.ctrl_z) return made(lane);
        out = lane.end;
      }
    }
    in += kGroup;
  }
  for (; end - in >= static_cast<std::ptrdiff_t>(2 * kLane); in += kLane) {
    const LanePairs lane = encrypt_text_lane(in, key_lane, out);
    if (lane.ctrl_z) return made(lane);
    out = lane.end;
  }
  const TextPairs rest = plain::encrypt_text(in, end, key, out);
  return {static_cast<std::size_t>(out - pairs) / 2 + rest.characters, rest.ctrl_z};
}

// The check and the decryption 32 pairs at a time are stream_avx2.cc's.
PairCheck check_pairs(std::span<const char> raw) {
  const detail::LaneRun lanes = detail::check_pairs_avx2(raw.data(), raw.size());
  const PairCheck rest = plain::check_pairs_from(lanes.end, raw);
  return {rest.clean, rest.markers_valid && lanes.markers_valid};
}

bool decrypt_pairs(std::span<const char> pairs, unsigned char key, char* text) {
  const detail::LaneRun lanes =
      detail::decrypt_pairs_avx2(pairs.data(), pairs.size() / 2, key, text);
  const bool rest_valid = plain::decrypt_from(lanes.end, pairs, key, text);
  return lanes.markers_valid && rest_valid;
}

}  // namespace avx2

#endif

}  // namespace

void encrypt_pairs(std::span<const char> text, unsigned char key, char* pairs, Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd == Simd::avx2) return avx2::encrypt_pairs(text, key, pairs);
  if (simd != Simd::plain) return sse2::encrypt_pairs(text, key, pairs);
#endif
  (void)simd;
  plain::encrypt_from(0, text, key, pairs);
}

TextPairs encrypt_text(std::span<const char> raw, unsigned char key, char* pairs, Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd == Simd::avx2) return avx2::encrypt_text(raw, key, pairs);
  if (simd != Simd::plain) return sse2::encrypt_text(raw, key, pairs);
#endif
  (void)simd;
  return plain::encrypt_text(raw.data(), raw.data() + raw.size(), key, pairs);
}

bool markers_valid(std::span<const char> pairs, Simd) {
  return plain::markers_valid_from(0, pairs);
}

PairCheck check_pairs(std::span<const char> raw, Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd == Simd::avx2) return avx2::check_pairs(raw);
  if (simd != Simd::plain) return sse2::check_pairs(raw);
#endif
  (void)simd;
  return plain::check_pairs_from(0, raw);
}

bool decrypt_pairs(std::span<const char> pairs, unsigned char key, char* text, Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd == Simd::avx2) return avx2::decrypt_pairs(pairs, key, text);
  if (simd != Simd::plain) return sse2::decrypt_pairs(pairs, key, text);
#endif
  (void)simd;
  return plain::decrypt_from(0, pairs, key, text);
}

std::size_t expand_line_ends(std::span<const char> text, char* out, Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd != Simd::plain) return sse2::expand_line_ends(text, out);
#endif
  (void)simd;
  return plain::expand_line_ends(text, out);
}

std::size_t first_bad_marker(std::span<const char> pairs) {
  const std::size_t count = pairs.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    if (!is_marker(static_cast<unsigned char>(pairs[2 * i + 1]))) return i;
  }
  return count;
}

}  // namespace belz::engine
