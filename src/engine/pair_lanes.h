// The check and the decryption of pairs in vector lanes, written once for
// every instruction set. Each set's file instantiates them with its own lane
// operations and is compiled for its own target (stream.cc for SSE2,
// stream_avx2.cc for AVX2), so that no loop is written twice and no AVX2
// instruction reaches code that runs everywhere. Private to the engine. The
// loops use no library code: an inline function of the library built for
// AVX2 could be picked by the linker for the whole program. Each stops at
// the last whole lane; the caller runs the plain loop over the rest.
#pragma once

#include <cstddef>

#include "engine/pair_format.h"

namespace belz::engine::detail {

inline constexpr char kCarriageReturn = 13;
inline constexpr char kCtrlZ = 26;

// How far the lanes went, and whether every marker they saw was good.
struct LaneRun {
  std::size_t end = 0;
  bool markers_valid = true;
};

// The operations a lane type L provides (a set's lane operations of
// simd/lanes_sse2.h or simd/lanes_avx2.h, with encrypt_lane and, for AVX2,
// encrypt_lane_of added here): Lane, kWidth (bytes), load(at),
// store(at, lane), bytes_of(byte), equal(lane, lane) (0xff where bytes are
// equal), equal_pairs(lane, lane) (0xffff where 16-bit pairs are), either,
// both, differ (xor), any(lane) (a byte not 0), all(lane) (every byte
// 0xff), pairs_of(byte) (every pair holding the byte in its high half) and
// split(at, stored, marker) (the characters and the markers of kWidth pairs
// at `at`, in order).

// 0xff in each byte of the lane that is a carriage return or a Ctrl-Z.
template <class L>
typename L::Lane controls_of(typename L::Lane lane) {
  return L::either(L::equal(lane, L::bytes_of(kCarriageReturn)),
                   L::equal(lane, L::bytes_of(kCtrlZ)));
}

// 0xffff in each pair of the lane whose marker is "0" or "d".
template <class L>
typename L::Lane valid_pairs_of(typename L::Lane lane) {
  const typename L::Lane marker = L::both(lane, L::pairs_of(0xff));
  return L::either(L::equal_pairs(marker, L::pairs_of(kMarkerPlain)),
                   L::equal_pairs(marker, L::pairs_of(kMarkerFlipped)));
}

// Four lanes of raw bytes at a time, with one branch: the markers are
// checked whatever the lanes hold, and a lane with a carriage return or
// Ctrl-Z, which an encrypted file has at most at its end, leaves the rest
// to the plain loop.
template <class L>
LaneRun check_pairs_in_lanes(const char* begin, std::size_t size) {
  constexpr std::size_t kWidth = L::kWidth;
  typename L::Lane valid = L::bytes_of(0xff);
  std::size_t i = 0;
  for (; i + 4 * kWidth <= size; i += 4 * kWidth) {
    const typename L::Lane a = L::load(begin + i);
    const typename L::Lane b = L::load(begin + i + kWidth);
    const typename L::Lane c = L::load(begin + i + 2 * kWidth);
    const typename L::Lane d = L::load(begin + i + 3 * kWidth);
    const typename L::Lane controls = L::either(L::either(controls_of<L>(a), controls_of<L>(b)),
                                                L::either(controls_of<L>(c), controls_of<L>(d)));
    if (L::any(controls)) break;
    valid = L::both(valid, L::both(L::both(valid_pairs_of<L>(a), valid_pairs_of<L>(b)),
                                   L::both(valid_pairs_of<L>(c), valid_pairs_of<L>(d))));
  }
  return {i, L::all(valid)};
}

// kWidth pairs at a time into their characters; `end` counts pairs.
template <class L>
LaneRun decrypt_pairs_in_lanes(const char* pairs, std::size_t count, unsigned char key,
                               char* text) {
  constexpr std::size_t kWidth = L::kWidth;
  const typename L::Lane key_lane = L::bytes_of(key);
  typename L::Lane valid = L::bytes_of(0xff);
  std::size_t i = 0;
  for (; i + kWidth <= count; i += kWidth) {
    typename L::Lane stored;
    typename L::Lane marker;
    L::split(pairs + 2 * i, stored, marker);
    const typename L::Lane flipped = L::equal(marker, L::bytes_of(kMarkerFlipped));
    const typename L::Lane plain = L::equal(marker, L::bytes_of(kMarkerPlain));
    valid = L::both(valid, L::either(flipped, plain));
    const typename L::Lane flip = L::both(flipped, L::bytes_of(kFlip));
    L::store(text + i, L::differ(stored, L::differ(flip, key_lane)));
  }
  return {i, L::all(valid)};
}

// kWidth characters at a time into pairs, with L::encrypt_lane(at, key,
// pairs); gives how many characters the lanes took.
template <class L>
std::size_t encrypt_pairs_in_lanes(const char* text, std::size_t size, unsigned char key,
                                   char* pairs) {
  const typename L::Lane key_lane = L::bytes_of(key);
  std::size_t i = 0;
  for (; i + L::kWidth <= size; i += L::kWidth) L::encrypt_lane(text + i, key_lane, pairs + 2 * i);
  return i;
}

// The pairs of the first `limit` characters of a lane whose carriage
// returns are the bits of cr: each run between them is encrypted as a whole
// lane, of whose pairs only the run's count (the next run writes over the
// rest). Reads up to 2 * kWidth bytes from in and writes up to 2 * kWidth
// bytes past the pairs it gives.
template <class L>
char* encrypt_lane_runs(const char* in, unsigned cr, unsigned limit, typename L::Lane key,
                        char* out) {
  unsigned start = 0;
  while (cr != 0) {
    const auto at = static_cast<unsigned>(__builtin_ctz(cr));
    cr &= cr - 1;
    L::encrypt_lane(in + start, key, out);
    out += 2 * (at - start);
    start = at + 1;
  }
  L::encrypt_lane(in + start, key, out);
  return out + 2 * (limit - start);
}

// How far the lanes of a text went: the text taken up to in, its pairs up
// to out, whether a Ctrl-Z ended the text there, and (where they looked)
// whether a carriage return before looked_to had no line feed after it.
struct TextLanes {
  const char* in;
  char* out;
  bool ctrl_z;
  bool lone_return = false;
  const char* looked_to = nullptr;
};

// How far the lanes that write lines went: the input taken up to in, the
// lines written up to out, whether every marker they saw was good, and
// (where they looked) whether a character was a carriage return or a
// Ctrl-Z.
struct LinesLanes {
  const char* in;
  char* out;
  bool markers_valid;
  bool controls = false;
};

// The AVX2 instances, in stream_avx2.cc; run only where the processor has
// AVX2.
LaneRun check_pairs_avx2(const char* begin, std::size_t size);
LaneRun decrypt_pairs_avx2(const char* pairs, std::size_t count, unsigned char key, char* text);
std::size_t encrypt_pairs_avx2(const char* text, std::size_t size, unsigned char key, char* pairs);
TextLanes encrypt_text_avx2(const char* in, const char* end, unsigned char key, char* pairs);

// The AVX-512 instances, in stream_avx512.cc; run only where the processor
// has AVX-512 with its byte compression (VBMI2).
TextLanes encrypt_text_avx512(const char* in, const char* end, unsigned char key, char* pairs);
TextLanes encrypt_text_finding_returns_avx512(const char* in, const char* end, unsigned char key,
                                              char* pairs);
LinesLanes expand_line_ends_avx512(const char* in, const char* end, char* out);
LinesLanes decrypt_lines_avx512(const char* pairs, std::size_t count, unsigned char key, char* out);
LinesLanes decrypt_checked_lines_avx512(const char* pairs, std::size_t count, unsigned char key,
                                        char* out);

}  // namespace belz::engine::detail
