// The search for a carriage return or a Ctrl-Z, written once for every
// vector instruction set. Each set's file instantiates it with its own lane
// operations and is compiled for its own target (text_scan.cc for SSE2,
// text_scan_avx2.cc for AVX2), so that no body is written twice and no
// AVX2 instruction reaches code that runs everywhere. Private to the files
// room. It uses no library code: an inline function of the library built
// for AVX2 could be picked by the linker for the whole program.
#pragma once

#include <cstddef>

namespace belz::files::detail {

inline constexpr char kCarriageReturn = 13;
inline constexpr char kCtrlZ = 26;

struct LaneScan {
  std::size_t at = 0;  // the byte found, or where the whole lanes ended
  bool found = false;
};

// Lanes provides Lane, kWidth, load(at), controls(lane) (0xff in each byte
// that is a carriage return or a Ctrl-Z), either(a, b), and mask(lane), one
// bit a byte. Four lanes take one test, so that a block of pairs, which
// holds neither byte, takes one branch for every four lanes.
template <class Lanes>
LaneScan find_text_control_in_lanes(const char* begin, std::size_t size) {
  constexpr std::size_t kWidth = Lanes::kWidth;
  std::size_t i = 0;
  for (; i + 4 * kWidth <= size; i += 4 * kWidth) {
    const char* at = begin + i;
    const auto any = Lanes::either(
        Lanes::either(Lanes::controls(Lanes::load(at)), Lanes::controls(Lanes::load(at + kWidth))),
        Lanes::either(Lanes::controls(Lanes::load(at + 2 * kWidth)),
                      Lanes::controls(Lanes::load(at + 3 * kWidth))));
    if (Lanes::mask(any) != 0) break;
  }
  for (; i + kWidth <= size; i += kWidth) {
    const unsigned m = Lanes::mask(Lanes::controls(Lanes::load(begin + i)));
    if (m != 0) return {i + static_cast<std::size_t>(__builtin_ctz(m)), true};
  }
  return {i, false};
}

// The AVX2 instance, in text_scan_avx2.cc; run only where the processor
// has AVX2.
LaneScan find_text_control_avx2(const char* begin, std::size_t size);

}  // namespace belz::files::detail
