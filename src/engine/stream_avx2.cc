// Built with -mavx2 (see CMakeLists.txt) and called only where the
// processor has AVX2.
#include "engine/pair_lanes.h"
#include "simd/lanes_avx2.h"

#if defined(__x86_64__) && defined(__AVX2__)

#include <cstdint>

namespace belz::engine::detail {
namespace {

// The lane operations with the pair format's own.
struct Avx2Lanes : simd::Avx2Lanes {
  // kWidth characters from `at` to 2 * kWidth bytes of pairs, as mark()
  // makes them. The unpacking works in 128-bit halves, so the halves are put
  // back in order on the way out.
  [[gnu::always_inline]] static void encrypt_lane(const char* at, Lane key, char* pairs) {
    encrypt_lane_of(load(at), key, pairs);
  }
  [[gnu::always_inline]] static void encrypt_lane_of(Lane text, Lane key, char* pairs) {
    const Lane keyed = _mm256_xor_si256(text, key);
    const Lane control = _mm256_cmpgt_epi8(_mm256_set1_epi8(32), keyed);
    const Lane stored = _mm256_xor_si256(keyed, _mm256_and_si256(control, bytes_of(kFlip)));
    const Lane marker = _mm256_xor_si256(
        bytes_of(kMarkerPlain), _mm256_and_si256(control, bytes_of(kMarkerPlain ^ kMarkerFlipped)));
    const Lane low = _mm256_unpacklo_epi8(stored, marker);   // pairs 0-7, 16-23
    const Lane high = _mm256_unpackhi_epi8(stored, marker);  // pairs 8-15, 24-31
    store(pairs, _mm256_permute2x128_si256(low, high, 0x20));
    store(pairs + kWidth, _mm256_permute2x128_si256(low, high, 0x31));
  }
};

// For the carriage returns among eight characters (bit k for character k),
// the byte shuffle that packs the pairs of the others to the front of their
// 16 bytes, in order.
struct PairPacking {
  unsigned char shuffle[256][16]{};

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
[[gnu::always_inline]] inline char* store_kept_pairs(__m128i pairs, unsigned dropped, char* out) {
  const __m128i shuffle =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairPacking.shuffle[dropped]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(pairs, shuffle));
  return out + 2 * (8 - __builtin_popcount(dropped));
}

// A lane of DOS text, whose carriage returns are the bits of cr, with no
// branch on where they stand: the pairs of the lane, each quarter packed
// with a shuffle from the table. Writes up to 16 bytes past the pairs it
// gives.
[[gnu::always_inline]] inline char* encrypt_lane_dropping(const char* in, unsigned cr, __m256i key,
                                                          char* out) {
  const __m256i keyed = _mm256_xor_si256(Avx2Lanes::load(in), key);
  const __m256i control = _mm256_cmpgt_epi8(_mm256_set1_epi8(32), keyed);
  const __m256i stored =
      _mm256_xor_si256(keyed, _mm256_and_si256(control, Avx2Lanes::bytes_of(kFlip)));
  const __m256i marker = _mm256_xor_si256(
      Avx2Lanes::bytes_of(kMarkerPlain),
      _mm256_and_si256(control, Avx2Lanes::bytes_of(kMarkerPlain ^ kMarkerFlipped)));
  const __m256i low = _mm256_unpacklo_epi8(stored, marker);   // pairs 0-7, 16-23
  const __m256i high = _mm256_unpackhi_epi8(stored, marker);  // pairs 8-15, 24-31
  out = store_kept_pairs(_mm256_castsi256_si128(low), cr & 0xff, out);
  out = store_kept_pairs(_mm256_castsi256_si128(high), cr >> 8 & 0xff, out);
  out = store_kept_pairs(_mm256_extracti128_si256(low, 1), cr >> 16 & 0xff, out);
  return store_kept_pairs(_mm256_extracti128_si256(high, 1), cr >> 24, out);
}

// A lane of DOS text with two carriage returns at most, whose bits are cr:
// the characters after the first moved on by one and those after the
// second by two, each by a blend with the lane one or two bytes further
// on, before the pairs are made. Reads up to 34 bytes from in and writes
// up to 64 bytes at out.
[[gnu::always_inline]] inline char* encrypt_lane_closing_up(const char* in, unsigned cr,
                                                            __m256i key, char* out) {
  const std::uint64_t returns = cr;
  // 32, past the lane, where there is no first or second carriage return.
  const auto first = static_cast<int>(__builtin_ctzll(returns | 1ull << 32));
  const auto second = static_cast<int>(__builtin_ctzll((returns & (returns - 1)) | 1ull << 33)) - 1;
  const __m256i place =
      _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                       22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  const __m256i after_first =
      _mm256_cmpgt_epi8(place, _mm256_set1_epi8(static_cast<char>(first - 1)));
  const __m256i after_second =
      _mm256_cmpgt_epi8(place, _mm256_set1_epi8(static_cast<char>(second - 1)));
  const __m256i closed = _mm256_blendv_epi8(
      _mm256_blendv_epi8(Avx2Lanes::load(in), Avx2Lanes::load(in + 1), after_first),
      Avx2Lanes::load(in + 2), after_second);
  Avx2Lanes::encrypt_lane_of(closed, key, out);
  return out + 2 * (Avx2Lanes::kWidth - static_cast<unsigned>(__builtin_popcount(cr)));
}

// The pairs of a lane of DOS text without its carriage returns: most lanes
// have two at most, closed up by blends; the rest are packed by the table.
[[gnu::always_inline]] inline char* encrypt_lane_without(const char* in, unsigned cr, __m256i key,
                                                         char* out) {
  const unsigned past_two = cr & (cr - 1) & ((cr & (cr - 1)) - 1);
  if (past_two == 0) return encrypt_lane_closing_up(in, cr, key, out);
  return encrypt_lane_dropping(in, cr, key, out);
}

// Where the pairs of a lane of text end, and whether a Ctrl-Z ended the
// text in it.
struct LanePairs {
  char* end;
  bool ctrl_z;
};

// One lane of text to pairs at out. Reads up to 64 bytes from in and
// writes up to 64 bytes past the pairs it gives.
[[gnu::always_inline]] inline LanePairs encrypt_text_lane(const char* in, __m256i key, char* out) {
  const __m256i lane = Avx2Lanes::load(in);
  const unsigned cr = Avx2Lanes::mask_of(lane, kCarriageReturn);
  const unsigned ctrl_z = Avx2Lanes::mask_of(lane, kCtrlZ);
  if (ctrl_z == 0) return {encrypt_lane_without(in, cr, key, out), false};
  const unsigned before_z = (ctrl_z & (0u - ctrl_z)) - 1;
  const auto limit = static_cast<unsigned>(__builtin_ctz(ctrl_z));
  return {encrypt_lane_runs<Avx2Lanes>(in, cr & before_z, limit, key, out), true};
}

constexpr std::size_t kGroup = 8 * Avx2Lanes::kWidth;

// The carriage returns of each of eight lanes, and whether any of them
// holds a carriage return or a Ctrl-Z.
struct GroupMasks {
  unsigned cr[8];
  unsigned any_cr;
  unsigned any_ctrl_z;
};

[[gnu::always_inline]] inline GroupMasks masks_of_group(const char* in) {
  GroupMasks masks{};
  for (std::size_t i = 0; i < 8; ++i) {
    const __m256i lane = Avx2Lanes::load(in + i * Avx2Lanes::kWidth);
    masks.cr[i] = Avx2Lanes::mask_of(lane, kCarriageReturn);
    masks.any_cr |= masks.cr[i];
    masks.any_ctrl_z |= Avx2Lanes::mask_of(lane, kCtrlZ);
  }
  return masks;
}

}  // namespace

std::size_t encrypt_pairs_avx2(const char* text, std::size_t size, unsigned char key, char* pairs) {
  return encrypt_pairs_in_lanes<Avx2Lanes>(text, size, key, pairs);
}

// Eight lanes at a time: eight lanes of Unix text, which hold neither byte,
// are encrypted straight; in DOS text nearly every lane has a carriage
// return, and each is closed up or packed with no branch on where they
// stand. So the branch that tells the two apart goes the same way block
// after block. The rare Ctrl-Z is looked for in all eight lanes at once;
// the lanes of a group with one go one at a time, up to the one that holds
// it.
TextLanes encrypt_text_avx2(const char* in, const char* end, unsigned char key, char* pairs) {
  const __m256i key_lane = Avx2Lanes::bytes_of(key);
  char* out = pairs;
  // A lane may read 64 bytes; the pairs never run ahead of twice the bytes
  // taken, so the writes stay inside the 2 * (end - in) bytes of pairs.
  for (; end - in >= static_cast<std::ptrdiff_t>(kGroup + Avx2Lanes::kWidth); in += kGroup) {
    const GroupMasks masks = masks_of_group(in);
    if (masks.any_ctrl_z != 0) break;
    if (masks.any_cr == 0) {
      for (std::size_t i = 0; i < kGroup; i += Avx2Lanes::kWidth) {
        Avx2Lanes::encrypt_lane(in + i, key_lane, out + 2 * i);
      }
      out += 2 * kGroup;
      continue;
    }
    for (std::size_t i = 0; i < 8; ++i) {
      out = encrypt_lane_without(in + i * Avx2Lanes::kWidth, masks.cr[i], key_lane, out);
    }
  }
  for (; end - in >= static_cast<std::ptrdiff_t>(2 * Avx2Lanes::kWidth); in += Avx2Lanes::kWidth) {
    const LanePairs lane = encrypt_text_lane(in, key_lane, out);
    if (lane.ctrl_z) return {in, lane.end, true};
    out = lane.end;
  }
  return {in, out, false};
}

LaneRun check_pairs_avx2(const char* begin, std::size_t size) {
  return check_pairs_in_lanes<Avx2Lanes>(begin, size);
}

LaneRun decrypt_pairs_avx2(const char* pairs, std::size_t count, unsigned char key, char* text) {
  return decrypt_pairs_in_lanes<Avx2Lanes>(pairs, count, key, text);
}

}  // namespace belz::engine::detail
#endif
