#include "cipher/stream.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace belz::cipher {

namespace {

constexpr unsigned char kFlip = 0x64;
constexpr auto kPlain = static_cast<unsigned char>(kPlainMarker);
constexpr auto kMarked = static_cast<unsigned char>(kFlipMarker);

const unsigned char* bytes(std::span<const char> text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The plain loops, which the vector loops below leave their last bytes to
// (and which are all there is on a machine without SSE2).
void encrypt_pairs_from(std::size_t i, std::span<const char> text, unsigned char key, char* pairs) {
  const unsigned char* in = bytes(text);
  auto* out = reinterpret_cast<unsigned char*>(pairs);
  const std::size_t count = text.size();
  for (; i < count; ++i) {
    const auto c = static_cast<unsigned char>(in[i] ^ key);
    const bool control = static_cast<signed char>(c) < 32;
    out[2 * i] = control ? static_cast<unsigned char>(c ^ kFlip) : c;
    out[2 * i + 1] = control ? kMarked : kPlain;
  }
}

}  // namespace

bool markers_valid(std::span<const char> pairs) {
  const unsigned char* in = bytes(pairs);
  const std::size_t count = pairs.size() / 2;
  unsigned char bad = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char marker = in[2 * i + 1];
    bad |= static_cast<unsigned char>(marker != kPlain && marker != kMarked);
  }
  return bad == 0;
}

namespace {

bool decrypt_pairs_from(std::size_t i, std::span<const char> pairs, unsigned char key, char* text) {
  const unsigned char* in = bytes(pairs);
  auto* out = reinterpret_cast<unsigned char*>(text);
  const std::size_t count = pairs.size() / 2;
  unsigned char bad = 0;
  for (; i < count; ++i) {
    const unsigned char marker = in[2 * i + 1];
    const unsigned char flip = marker == kMarked ? kFlip : 0;
    out[i] = static_cast<unsigned char>(in[2 * i] ^ flip ^ key);
    bad |= static_cast<unsigned char>(marker != kPlain && marker != kMarked);
  }
  return bad == 0;
}

char* expand_line_ends_from(const char* at, const char* end, char* to) {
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

}  // namespace

#ifdef __SSE2__

namespace {

constexpr std::size_t kLane = 16;

__m128i load_lane(const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); }

void store_lane(void* at, __m128i lane) { _mm_storeu_si128(static_cast<__m128i*>(at), lane); }

// The bytes of a lane, and each with the marker of its pair, as in the plain
// loop: a control character (signed, below 32) is flipped and marked "d".
void encrypt_lane(__m128i characters, __m128i key, char* pairs) {
  const __m128i c = _mm_xor_si128(characters, key);
  const __m128i control = _mm_cmpgt_epi8(_mm_set1_epi8(32), c);
  const __m128i stored = _mm_xor_si128(c, _mm_and_si128(control, _mm_set1_epi8(kFlip)));
  const __m128i marker = _mm_xor_si128(_mm_set1_epi8(kPlainMarker),
                                       _mm_and_si128(control, _mm_set1_epi8(kPlain ^ kMarked)));
  store_lane(pairs, _mm_unpacklo_epi8(stored, marker));
  store_lane(pairs + kLane, _mm_unpackhi_epi8(stored, marker));
}

}  // namespace

void encrypt_pairs(std::span<const char> text, unsigned char key, char* pairs) {
  const __m128i key_lane = _mm_set1_epi8(static_cast<char>(key));
  std::size_t i = 0;
  for (; i + kLane <= text.size(); i += kLane) {
    encrypt_lane(load_lane(text.data() + i), key_lane, pairs + 2 * i);
  }
  encrypt_pairs_from(i, text, key, pairs);
}

// Sixteen pairs at a time: the characters and the markers are split apart
// by packing the low and the high byte of each 16-bit pair.
bool decrypt_pairs(std::span<const char> pairs, unsigned char key, char* text) {
  const __m128i key_lane = _mm_set1_epi8(static_cast<char>(key));
  const __m128i low_bytes = _mm_set1_epi16(0x00ff);
  __m128i valid = _mm_set1_epi8(-1);
  const std::size_t count = pairs.size() / 2;
  std::size_t i = 0;
  for (; i + kLane <= count; i += kLane) {
    const __m128i first = load_lane(pairs.data() + 2 * i);
    const __m128i second = load_lane(pairs.data() + 2 * i + kLane);
    const __m128i stored =
        _mm_packus_epi16(_mm_and_si128(first, low_bytes), _mm_and_si128(second, low_bytes));
    const __m128i marker = _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8));
    const __m128i flipped = _mm_cmpeq_epi8(marker, _mm_set1_epi8(kFlipMarker));
    const __m128i plain = _mm_cmpeq_epi8(marker, _mm_set1_epi8(kPlainMarker));
    valid = _mm_and_si128(valid, _mm_or_si128(flipped, plain));
    const __m128i flip = _mm_and_si128(flipped, _mm_set1_epi8(kFlip));
    store_lane(text + i, _mm_xor_si128(stored, _mm_xor_si128(flip, key_lane)));
  }
  const bool rest_valid = decrypt_pairs_from(i, pairs, key, text);
  return _mm_movemask_epi8(valid) == 0xffff && rest_valid;
}

namespace {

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

}  // namespace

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
  return static_cast<std::size_t>(expand_line_ends_from(at, end, to) - out);
}

#else

void encrypt_pairs(std::span<const char> text, unsigned char key, char* pairs) {
  encrypt_pairs_from(0, text, key, pairs);
}

bool decrypt_pairs(std::span<const char> pairs, unsigned char key, char* text) {
  return decrypt_pairs_from(0, pairs, key, text);
}

std::size_t expand_line_ends(std::span<const char> text, char* out) {
  const char* at = text.data();
  return static_cast<std::size_t>(expand_line_ends_from(at, at + text.size(), out) - out);
}

#endif

}  // namespace belz::cipher
