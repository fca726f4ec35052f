#include "engine/stream.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/pair_format.h"
#include "engine/pair_lanes.h"
#include "files/text_scan.h"
#include "simd/lanes_sse2.h"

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

#ifdef BELZ_X86_VECTORS
// The carriage return is written always and passed over but before a line
// feed: no branch on the character. Only the AVX-512 decryption, which
// writes the lines as it decrypts, finishes its lanes with it, so it is
// built only where that one is.
bool decrypt_lines_from(const char* at, const char* end, unsigned char key, char*& to) {
  unsigned char bad = 0;
  for (; end - at >= 2; at += 2) {
    const Pair pair = {static_cast<unsigned char>(at[0]), static_cast<unsigned char>(at[1])};
    const auto c = static_cast<char>(decrypt_pair(pair, key));
    const bool feed = c == '\n';
    to[0] = '\r';
    to[feed ? 1 : 0] = c;
    to += feed ? 2 : 1;
    bad |= static_cast<unsigned char>(!is_marker(pair.marker));
  }
  return bad == 0;
}
#endif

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

// The lane operations with the pair format's own.
struct Sse2Lanes : simd::Sse2Lanes {
  static void encrypt_lane(const char* at, Lane key, char* pairs) {
    sse2::encrypt_lane(at, key, pairs);
  }
};

void encrypt_pairs(std::span<const char> text, unsigned char key, char* pairs) {
  const std::size_t i =
      detail::encrypt_pairs_in_lanes<Sse2Lanes>(text.data(), text.size(), key, pairs);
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
      out = detail::encrypt_lane_runs<Sse2Lanes>(in, m.cr & ((1u << limit) - 1), limit, key_lane,
                                                 out);
      if (m.ctrl_z != 0) return {static_cast<std::size_t>(out - pairs) / 2, true};
    }
    in += kLane;
  }
  const TextPairs rest = plain::encrypt_text(in, end, key, out);
  return {static_cast<std::size_t>(out - pairs) / 2 + rest.characters, rest.ctrl_z};
}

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

// The same loops 32 bytes at a time, for processors with AVX2, are
// stream_avx2.cc's; here they only finish what the lanes left.
namespace avx2 {

void encrypt_pairs(std::span<const char> text, unsigned char key, char* pairs) {
  const std::size_t i = detail::encrypt_pairs_avx2(text.data(), text.size(), key, pairs);
  plain::encrypt_from(i, text, key, pairs);
}

TextPairs encrypt_text(std::span<const char> raw, unsigned char key, char* pairs) {
  const char* const end = raw.data() + raw.size();
  const detail::TextLanes lanes = detail::encrypt_text_avx2(raw.data(), end, key, pairs);
  const auto characters = static_cast<std::size_t>(lanes.out - pairs) / 2;
  if (lanes.ctrl_z) return {characters, true};
  const TextPairs rest = plain::encrypt_text(lanes.in, end, key, lanes.out);
  return {characters + rest.characters, rest.ctrl_z};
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

// The loops that compress or spread the bytes of a lane, 32 characters at a
// time, for processors with AVX-512 (stream_avx512.cc); the others run
// as AVX2's.
namespace avx512 {

TextPairs encrypt_text(std::span<const char> raw, unsigned char key, char* pairs) {
  const char* const end = raw.data() + raw.size();
  const detail::TextLanes lanes = detail::encrypt_text_avx512(raw.data(), end, key, pairs);
  const auto characters = static_cast<std::size_t>(lanes.out - pairs) / 2;
  if (lanes.ctrl_z) return {characters, true};
  const TextPairs rest = plain::encrypt_text(lanes.in, end, key, lanes.out);
  return {characters + rest.characters, rest.ctrl_z};
}

// The groups tell whether their text held a carriage return without a line
// feed; the rest, from where they stopped looking (a Ctrl-Z's group, or the
// last bytes), is looked at by find_text_change, as the whole block is in
// the rare one with a lone carriage return.
TextPairsAndChange encrypt_text_finding_change(std::span<const char> raw, unsigned char key,
                                               char* pairs) {
  const char* const end = raw.data() + raw.size();
  const detail::TextLanes lanes =
      detail::encrypt_text_finding_returns_avx512(raw.data(), end, key, pairs);
  const auto looked = static_cast<std::size_t>(lanes.looked_to - raw.data());
  TextPairs made{static_cast<std::size_t>(lanes.out - pairs) / 2, lanes.ctrl_z};
  if (!lanes.ctrl_z) {
    const TextPairs rest = plain::encrypt_text(lanes.in, end, key, lanes.out);
    made = {made.characters + rest.characters, rest.ctrl_z};
  }
  if (lanes.lone_return) return {made, files::find_text_change(raw, Simd::avx512)};
  return {made, looked + files::find_text_change(raw.subspan(looked), Simd::avx512)};
}

LinesMade decrypt_lines(std::span<const char> pairs, unsigned char key, char* out) {
  const char* const end = pairs.data() + pairs.size();
  const detail::LinesLanes lanes =
      detail::decrypt_lines_avx512(pairs.data(), pairs.size() / 2, key, out);
  char* to = lanes.out;
  const bool rest_valid = plain::decrypt_lines_from(lanes.in, end, key, to);
  return {static_cast<std::size_t>(to - out), lanes.markers_valid && rest_valid};
}

// The lanes' pairs checked as they are decrypted; the last pairs and an
// odd last byte by check_pairs' plain loop.
CheckedLines decrypt_checked_lines(std::span<const char> raw, unsigned char key, char* out) {
  const detail::LinesLanes lanes =
      detail::decrypt_checked_lines_avx512(raw.data(), raw.size() / 2, key, out);
  const auto taken = static_cast<std::size_t>(lanes.in - raw.data());
  const PairCheck rest = plain::check_pairs_from(taken, raw);
  if (!lanes.markers_valid || lanes.controls || !rest.markers_valid || rest.clean != raw.size()) {
    return {0, false};
  }
  char* to = lanes.out;
  (void)plain::decrypt_lines_from(lanes.in, raw.data() + (raw.size() & ~std::size_t{1}), key, to);
  return {static_cast<std::size_t>(to - out), true};
}

std::size_t expand_line_ends(std::span<const char> text, char* out) {
  const char* const end = text.data() + text.size();
  const detail::LinesLanes lanes = detail::expand_line_ends_avx512(text.data(), end, out);
  return static_cast<std::size_t>(plain::expand_from(lanes.in, end, lanes.out) - out);
}

}  // namespace avx512

#endif

}  // namespace

void encrypt_pairs(std::span<const char> text, unsigned char key, char* pairs, Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd >= Simd::avx2) return avx2::encrypt_pairs(text, key, pairs);
  if (simd != Simd::plain) return sse2::encrypt_pairs(text, key, pairs);
#endif
  (void)simd;
  plain::encrypt_from(0, text, key, pairs);
}

TextPairs encrypt_text(std::span<const char> raw, unsigned char key, char* pairs, Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd == Simd::avx512) return avx512::encrypt_text(raw, key, pairs);
  if (simd == Simd::avx2) return avx2::encrypt_text(raw, key, pairs);
  if (simd != Simd::plain) return sse2::encrypt_text(raw, key, pairs);
#endif
  (void)simd;
  return plain::encrypt_text(raw.data(), raw.data() + raw.size(), key, pairs);
}

TextPairsAndChange encrypt_text_finding_change(std::span<const char> raw, unsigned char key,
                                               char* pairs, Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd == Simd::avx512) return avx512::encrypt_text_finding_change(raw, key, pairs);
#endif
  return {encrypt_text(raw, key, pairs, simd), files::find_text_change(raw, simd)};
}

bool markers_valid(std::span<const char> pairs, Simd) {
  return plain::markers_valid_from(0, pairs);
}

PairCheck check_pairs(std::span<const char> raw, Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd >= Simd::avx2) return avx2::check_pairs(raw);
  if (simd != Simd::plain) return sse2::check_pairs(raw);
#endif
  (void)simd;
  return plain::check_pairs_from(0, raw);
}

bool decrypt_pairs(std::span<const char> pairs, unsigned char key, char* text, Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd >= Simd::avx2) return avx2::decrypt_pairs(pairs, key, text);
  if (simd != Simd::plain) return sse2::decrypt_pairs(pairs, key, text);
#endif
  (void)simd;
  return plain::decrypt_from(0, pairs, key, text);
}

std::size_t expand_line_ends(std::span<const char> text, char* out, Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd == Simd::avx512) return avx512::expand_line_ends(text, out);
  if (simd != Simd::plain) return sse2::expand_line_ends(text, out);
#endif
  (void)simd;
  return plain::expand_line_ends(text, out);
}

// Where no set writes the lines as it decrypts, the pairs are decrypted and
// expanded a few thousand at a time, through a buffer that stays in the
// cache.
LinesMade decrypt_lines(std::span<const char> pairs, unsigned char key, char* out, Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd == Simd::avx512) return avx512::decrypt_lines(pairs, key, out);
#endif
  constexpr std::size_t kChunk = 4096;
  std::array<char, kChunk> text;
  LinesMade made;
  for (std::size_t at = 0; at + 1 < pairs.size(); at += 2 * kChunk) {
    const std::span<const char> part = pairs.subspan(at, std::min(2 * kChunk, pairs.size() - at));
    const bool valid = decrypt_pairs(part, key, text.data(), simd);
    made.markers_valid = made.markers_valid && valid;
    made.length += expand_line_ends(std::span<const char>(text.data(), part.size() / 2),
                                    out + made.length, simd);
  }
  return made;
}

std::size_t first_bad_marker(std::span<const char> pairs) {
  const std::size_t count = pairs.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    if (!is_marker(static_cast<unsigned char>(pairs[2 * i + 1]))) return i;
  }
  return count;
}

CheckedLines decrypt_checked_lines(std::span<const char> raw, unsigned char key, char* out,
                                   Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd == Simd::avx512) return avx512::decrypt_checked_lines(raw, key, out);
#endif
  const PairCheck check = check_pairs(raw, simd);
  if (!check.markers_valid || check.clean != raw.size()) return {0, false};
  return {decrypt_lines(raw.first(raw.size() & ~std::size_t{1}), key, out, simd).length, true};
}

}  // namespace belz::engine
