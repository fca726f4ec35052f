// The searches for a carriage return or a Ctrl-Z, and for a byte the text
// convention would change, written once for every vector instruction set. Each set's file
// instantiates it with its own lane operations and is compiled for its own target (text_scan.cc for
// SSE2, text_scan_avx2.cc for AVX2), so that no body is written twice and no AVX2 instruction
// reaches code that runs everywhere. Private to the files room. It uses no library code: an inline
// function of the library built for AVX2 could be picked by the linker for the whole program.
#pragma once

#include <cstddef>

namespace belz::files::detail {

inline constexpr char kLineFeed = 10;
inline constexpr char kCarriageReturn = 13;
inline constexpr char kCtrlZ = 26;

struct LaneScan {
  std::size_t at = 0;  // the byte found, or where the whole lanes ended
  bool found = false;
};

// Lanes provides Lane, kWidth, load(at), is(lane, byte) (0xff in each byte
// equal to it), either(a, b), but_not(a, b) (a and not b) and mask(lane),
// one bit a byte.

// 0xff in each byte of the lane at `at` that is a carriage return or a
// Ctrl-Z.
template <class Lanes>
typename Lanes::Lane controls_at(const char* at) {
  const typename Lanes::Lane bytes = Lanes::load(at);
  return Lanes::either(Lanes::is(bytes, kCarriageReturn), Lanes::is(bytes, kCtrlZ));
}

// 0xff in each byte of the lane at `at` that is a Ctrl-Z, or a carriage
// return whose next byte is not a line feed: the lane one byte further on
// holds each byte's next, so that a CR LF line end takes no branch. Reads
// one byte past the lane.
template <class Lanes>
typename Lanes::Lane changes_at(const char* at) {
  const typename Lanes::Lane bytes = Lanes::load(at);
  const typename Lanes::Lane lone_return =
      Lanes::but_not(Lanes::is(bytes, kCarriageReturn), Lanes::is(Lanes::load(at + 1), kLineFeed));
  return Lanes::either(lone_return, Lanes::is(bytes, kCtrlZ));
}

// The first byte at which found_at(lane) has a bit, in the lanes that fit
// `size` bytes with `past` more to read behind them. Four lanes take one
// test, so that a block that holds no such byte takes one branch for every
// four lanes.
template <class Lanes, typename Lanes::Lane (*found_at)(const char*)>
LaneScan scan_lanes(const char* begin, std::size_t size, std::size_t past) {
  constexpr std::size_t kWidth = Lanes::kWidth;
  std::size_t i = 0;
  for (; i + 4 * kWidth + past <= size; i += 4 * kWidth) {
    const char* at = begin + i;
    const auto any =
        Lanes::either(Lanes::either(found_at(at), found_at(at + kWidth)),
                      Lanes::either(found_at(at + 2 * kWidth), found_at(at + 3 * kWidth)));
    if (Lanes::mask(any) != 0) break;
  }
  for (; i + kWidth + past <= size; i += kWidth) {
    const unsigned m = Lanes::mask(found_at(begin + i));
    if (m != 0) return {i + static_cast<std::size_t>(__builtin_ctz(m)), true};
  }
  return {i, false};
}

template <class Lanes>
LaneScan find_text_control_in_lanes(const char* begin, std::size_t size) {
  return scan_lanes<Lanes, controls_at<Lanes>>(begin, size, 0);
}

// Stops before the last byte, whose next the lanes cannot see.
template <class Lanes>
LaneScan find_text_change_in_lanes(const char* begin, std::size_t size) {
  return scan_lanes<Lanes, changes_at<Lanes>>(begin, size, 1);
}

// The AVX2 instance, in text_scan_avx2.cc; run only where the processor
// has AVX2.
LaneScan find_text_control_avx2(const char* begin, std::size_t size);
LaneScan find_text_change_avx2(const char* begin, std::size_t size);

}  // namespace belz::files::detail
