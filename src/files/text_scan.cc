#include "files/text_scan.h"

#include <cstring>

#include "files/text_scan_lanes.h"
#include "simd/lanes_sse2.h"

namespace belz::files {
namespace {

using detail::kCarriageReturn;
using detail::kCtrlZ;
using detail::kLineFeed;

namespace plain {

std::size_t find_text_control(std::span<const char> raw) {
  // memchr must not be given the null data of an empty span.
  if (raw.empty()) return 0;
  const auto* cr = static_cast<const char*>(std::memchr(raw.data(), kCarriageReturn, raw.size()));
  const std::size_t before = cr == nullptr ? raw.size() : static_cast<std::size_t>(cr - raw.data());
  const auto* z = static_cast<const char*>(std::memchr(raw.data(), kCtrlZ, before));
  return z == nullptr ? before : static_cast<std::size_t>(z - raw.data());
}

std::size_t find_text_change(std::span<const char> raw) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == kCtrlZ) return i;
    if (raw[i] == kCarriageReturn && (i + 1 == raw.size() || raw[i + 1] != kLineFeed)) return i;
  }
  return raw.size();
}

TextCopy copy_text(std::span<const char> raw, char* text) {
  char* out = text;
  for (const char c : raw) {
    if (c == kCtrlZ) return {static_cast<std::size_t>(out - text), true};
    // Written always, kept only when it is not a carriage return: no branch
    // on the common byte.
    *out = c;
    out += c != kCarriageReturn;
  }
  return {static_cast<std::size_t>(out - text), false};
}

}  // namespace plain

#ifdef BELZ_X86_VECTORS

namespace sse2 {

constexpr std::size_t kLane = 16;

__m128i load_lane(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

using simd::Sse2Lanes;

// Bit i set where byte i of the 16 at `at` is a carriage return, and where
// it is a Ctrl-Z.
struct LaneMasks {
  unsigned cr;
  unsigned ctrl_z;
};

LaneMasks masks_at(const char* at) {
  const __m128i bytes = load_lane(at);
  const auto cr = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCarriageReturn)));
  const auto z = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCtrlZ)));
  return {static_cast<unsigned>(cr), static_cast<unsigned>(z)};
}

void copy_lane(char* to, const char* from) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), load_lane(from));
}

std::size_t find_text_control(std::span<const char> raw) {
  const detail::LaneScan scan =
      detail::find_text_control_in_lanes<Sse2Lanes>(raw.data(), raw.size());
  if (scan.found) return scan.at;
  return scan.at + plain::find_text_control(raw.subspan(scan.at));
}

std::size_t find_text_change(std::span<const char> raw) {
  const detail::LaneScan scan =
      detail::find_text_change_in_lanes<Sse2Lanes, detail::changes_at<Sse2Lanes>>(raw.data(),
                                                                                  raw.size());
  if (scan.found) return scan.at;
  return scan.at + plain::find_text_change(raw.subspan(scan.at));
}

// The text of the first `limit` bytes of a lane whose carriage returns are
// the bits of cr: each run between them is moved with one 16-byte copy, of
// which only the run's length counts (the next copy writes over the rest).
// Reads up to 32 bytes from in and writes up to 16 bytes past the text it
// gives.
char* copy_lane_runs(const char* in, unsigned cr, unsigned limit, char* out) {
  unsigned start = 0;
  while (cr != 0) {
    const auto at = static_cast<unsigned>(__builtin_ctz(cr));
    cr &= cr - 1;
    copy_lane(out, in + start);
    out += at - start;
    start = at + 1;
  }
  copy_lane(out, in + start);
  return out + (limit - start);
}

// A lane of DOS text holds one carriage return more often than not, so
// that case takes no branch of its own: the lane up to the carriage return,
// then the lane after it written over the first copy's end. Reads up to 33
// bytes from in and writes up to 32 bytes at out.
char* copy_lane_with_one_cr_at_most(const char* in, unsigned cr, char* out) {
  const auto at = static_cast<unsigned>(__builtin_ctz(cr | 1u << kLane));
  copy_lane(out, in);
  copy_lane(out + at, in + at + 1);
  return out + kLane - (cr != 0);
}

TextCopy copy_text(std::span<const char> raw, char* text) {
  const char* in = raw.data();
  const char* const end = in + raw.size();
  char* out = text;
  // Whole lanes while three fit, since a lane may read 33 bytes; out never
  // runs ahead of in, so its writes stay inside text.
  while (end - in >= static_cast<std::ptrdiff_t>(3 * kLane)) {
    const LaneMasks m = masks_at(in);
    if (((m.cr & (m.cr - 1)) | m.ctrl_z) == 0) {
      out = copy_lane_with_one_cr_at_most(in, m.cr, out);
    } else {
      const unsigned limit =
          m.ctrl_z != 0 ? static_cast<unsigned>(__builtin_ctz(m.ctrl_z)) : unsigned{kLane};
      out = copy_lane_runs(in, m.cr & ((1u << limit) - 1), limit, out);
      if (m.ctrl_z != 0) return {static_cast<std::size_t>(out - text), true};
    }
    in += kLane;
  }
  const TextCopy rest = plain::copy_text(std::span<const char>(in, end), out);
  return {static_cast<std::size_t>(out - text) + rest.length, rest.ctrl_z};
}

}  // namespace sse2

// The search 32 bytes at a time, for processors with AVX2 (text_scan_avx2.cc).
namespace avx2 {

std::size_t find_text_control(std::span<const char> raw) {
  const detail::LaneScan scan = detail::find_text_control_avx2(raw.data(), raw.size());
  if (scan.found) return scan.at;
  return scan.at + sse2::find_text_control(raw.subspan(scan.at));
}

std::size_t find_text_change(std::span<const char> raw) {
  const detail::LaneScan scan = detail::find_text_change_avx2(raw.data(), raw.size());
  if (scan.found) return scan.at;
  return scan.at + sse2::find_text_change(raw.subspan(scan.at));
}

}  // namespace avx2

#endif

}  // namespace

std::size_t find_text_control(std::span<const char> raw, simd::Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd >= simd::Simd::avx2) return avx2::find_text_control(raw);
  if (simd != simd::Simd::plain) return sse2::find_text_control(raw);
#endif
  (void)simd;
  return plain::find_text_control(raw);
}

std::size_t find_text_change(std::span<const char> raw, simd::Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd >= simd::Simd::avx2) return avx2::find_text_change(raw);
  if (simd != simd::Simd::plain) return sse2::find_text_change(raw);
#endif
  (void)simd;
  return plain::find_text_change(raw);
}

TextCopy copy_text(std::span<const char> raw, char* text, simd::Simd simd) {
#ifdef BELZ_X86_VECTORS
  if (simd != simd::Simd::plain) return sse2::copy_text(raw, text);
#endif
  (void)simd;
  return plain::copy_text(raw, text);
}

std::size_t raw_position_of(std::span<const char> raw, std::size_t text_at) {
  std::size_t at = 0;
  for (; at < raw.size(); ++at) {
    if (raw[at] == '\r') continue;
    if (text_at-- == 0) break;
  }
  return at;
}

}  // namespace belz::files
