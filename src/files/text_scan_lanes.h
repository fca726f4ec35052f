// The searches for a carriage return or a Ctrl-Z, and for a byte the text
// convention would change, written once for every vector instruction set. Each set's file
// instantiates it with its own lane operations and is compiled for its own target (text_scan.cc for
// SSE2, text_scan_avx2.cc for AVX2), so that no body is written twice and no AVX2 instruction
// reaches code that runs everywhere. Private to the files room. It uses no library code: an inline
// function of the library built for AVX2 could be picked by the linker for the whole program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace belz::files::detail {

inline constexpr char kLineFeed = 10;
inline constexpr char kCarriageReturn = 13;
inline constexpr char kCtrlZ = 26;

struct LaneScan {
  std::size_t at = 0;  // the byte found, or where the whole lanes ended
  bool found = false;
};

// Lanes is a set's lane operations (simd/lanes_sse2.h, simd/lanes_avx2.h):
// Lane, kWidth, load(at), is(lane, byte) (0xff in each byte equal to it),
// either(a, b), but_not(a, b) (a and not b) and mask(lane), one bit a byte;
// a set with a byte shuffle also plus(a, b), equal(a, b) and
// looked_up(table, lane).

// 0xff in each byte of the lane at `at` that is a carriage return or a
// Ctrl-Z.
template <class Lanes>
typename Lanes::Lane controls_at(const char* at) {
  const typename Lanes::Lane bytes = Lanes::load(at);
  return Lanes::either(Lanes::is(bytes, kCarriageReturn), Lanes::is(bytes, kCtrlZ));
}

// Whether the byte at `at` is a Ctrl-Z, or a carriage return whose next
// byte, which must be there, is not a line feed. A template, as everything
// here, so that each set's file has its own copy, built for its target.
template <class Lanes>
bool changes_text(const char* at) {
  return at[0] == kCtrlZ || (at[0] == kCarriageReturn && at[1] != kLineFeed);
}

// 0xff in each byte of the lane at `at` for which changes_text holds: the
// lane one byte further on holds each byte's next, so that a CR LF line end
// takes no branch. Reads one byte past the lane.
template <class Lanes>
typename Lanes::Lane changes_at(const char* at) {
  const typename Lanes::Lane bytes = Lanes::load(at);
  const typename Lanes::Lane lone_return =
      Lanes::but_not(Lanes::is(bytes, kCarriageReturn), Lanes::is(Lanes::load(at + 1), kLineFeed));
  return Lanes::either(lone_return, Lanes::is(bytes, kCtrlZ));
}

// The same with a byte shuffle, in four operations a lane rather than
// five: each byte whose next is a line feed is taken one lower (a CR LF's
// CR becomes 12), and one look-up then finds 13 (a CR without its line
// feed), 26 (a Ctrl-Z) and 25 (a Ctrl-Z before a line feed). It also marks
// a few control bytes that rarely stand in text (25 not before a line feed,
// 14 and 27 before one), which changes_text then clears.
template <class Lanes>
typename Lanes::Lane likely_changes_at(const char* at) {
  // 0xff matches no byte below 128, the only ones looked up; written as
  // the byte it is, so that it means the same where char is unsigned.
  constexpr char kX = static_cast<char>(0xff);
  static constexpr char kFound[16] = {kX, kX, kX, kX, kX, kX, kX, kX,
                                      kX, 25, 26, kX, kX, 13, kX, kX};
  const typename Lanes::Lane lowered =
      Lanes::plus(Lanes::load(at), Lanes::is(Lanes::load(at + 1), kLineFeed));
  return Lanes::equal(Lanes::looked_up(kFound, lowered), lowered);
}

// The first byte of the lane at `at` that marked(at) has a bit for and
// confirmed(at + i) holds for; kWidth when there is none.
template <class Lanes, typename Lanes::Lane (*marked)(const char*), bool (*confirmed)(const char*)>
std::size_t first_in_lane(const char* at) {
  for (unsigned m = Lanes::mask(marked(at)); m != 0; m &= m - 1) {
    const auto i = static_cast<std::size_t>(__builtin_ctz(m));
    if (confirmed(at + i)) return i;
  }
  return Lanes::kWidth;
}

// The first byte that marked and confirmed agree on, in the lanes that fit
// `size` bytes with `past` more to read behind them. After the first lane
// the lanes start at multiples of their width in memory, so that none of
// them straddles two cache lines, and four lanes take one test, so that a
// block that holds no such byte takes one branch for every four lanes.
template <class Lanes, typename Lanes::Lane (*marked)(const char*), bool (*confirmed)(const char*)>
LaneScan scan_lanes(const char* begin, std::size_t size, std::size_t past) {
  constexpr std::size_t kWidth = Lanes::kWidth;
  constexpr auto first = first_in_lane<Lanes, marked, confirmed>;
  if (kWidth + past > size) return {0, false};
  if (const std::size_t found = first(begin); found < kWidth) return {found, true};
  std::size_t i = kWidth - reinterpret_cast<std::uintptr_t>(begin) % kWidth;
  for (; i + 4 * kWidth + past <= size; i += 4 * kWidth) {
    const char* at = begin + i;
    const auto any = Lanes::either(Lanes::either(marked(at), marked(at + kWidth)),
                                   Lanes::either(marked(at + 2 * kWidth), marked(at + 3 * kWidth)));
    if (Lanes::mask(any) == 0) continue;
    for (std::size_t lane = 0; lane < 4 * kWidth; lane += kWidth) {
      const std::size_t found = first(at + lane);
      if (found < kWidth) return {i + lane + found, true};
    }
  }
  for (; i + kWidth + past <= size; i += kWidth) {
    const std::size_t found = first(begin + i);
    if (found < kWidth) return {i + found, true};
  }
  return {i, false};
}

template <class Lanes>
bool always(const char*) {
  return true;
}

template <class Lanes>
LaneScan find_text_control_in_lanes(const char* begin, std::size_t size) {
  return scan_lanes<Lanes, controls_at<Lanes>, always<Lanes>>(begin, size, 0);
}

// Up to the first carriage return or Ctrl-Z, the cheaper search for those
// alone: text with line feeds alone is passed over at its speed, and DOS
// text, whose first line end comes within a few dozen bytes, looks at the
// byte after each CR from there on. Stops before the last byte, whose next
// the lanes cannot see. marked is changes_at, or likely_changes_at for a
// set with a byte shuffle; either way a byte is found only where
// changes_text holds.
template <class Lanes, typename Lanes::Lane (*marked)(const char*)>
LaneScan find_text_change_in_lanes(const char* begin, std::size_t size) {
  const LaneScan control = find_text_control_in_lanes<Lanes>(begin, size);
  if (!control.found) return control;
  const LaneScan change =
      scan_lanes<Lanes, marked, changes_text<Lanes>>(begin + control.at, size - control.at, 1);
  return {control.at + change.at, change.found};
}

// The AVX2 instance, in text_scan_avx2.cc; run only where the processor
// has AVX2.
LaneScan find_text_control_avx2(const char* begin, std::size_t size);
LaneScan find_text_change_avx2(const char* begin, std::size_t size);

}  // namespace belz::files::detail
