/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8, with one table of 256 code
 * points as the source for both directions. The table is encoded into ready UTF-8 glyphs at
 * compile time, and going out to UTF-8 only reads those. Coming back, a name is decoded one
 * character at a time and the table's upper half is searched for each character beyond ASCII. The
 * tables are constant and no state outlives a call, so calls may come in any order.
 */
#include "text/cp437.h"

#include <array>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace belz::text {

namespace {

// clang-format off
constexpr std::array<char32_t, 256> kCodePoints = {
    U' ',    0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8,  0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA,  0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191,  0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 32-126 are ASCII; 127 is the house.
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7',  U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G',  U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W',  U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g',  U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w',  U'x', U'y', U'z', U'{', U'|', U'}', U'~', 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

struct Utf8 {
  // Not null-terminated: only the first size bytes count.
  std::array<char, 3> bytes{};
  std::size_t size = 0;
};

// Every glyph of the table lies below U+10000, so three bytes suffice.
constexpr Utf8 encode(char32_t point) {
  Utf8 out;
  if (point < 0x80) {
    out.bytes[0] = static_cast<char>(point);
    out.size = 1;
  } else if (point < 0x800) {
    // 0x00FC gives C3 BC: the top bits are 3, the low six 3C.
    out.bytes[0] = static_cast<char>(0xC0 | (point >> 6));
    out.bytes[1] = static_cast<char>(0x80 | (point & 0x3F));
    out.size = 2;
  } else {
    // 0x2592 gives E2 96 92: 2, then 16, then 12 (hex) under the marker bits.
    out.bytes[0] = static_cast<char>(0xE0 | (point >> 12));
    out.bytes[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out.bytes[2] = static_cast<char>(0x80 | (point & 0x3F));
    out.size = 3;
  }
  return out;
}

constexpr std::array<Utf8, 256> encode_all() {
  std::array<Utf8, 256> glyphs{};
  for (std::size_t code = 0; code < glyphs.size(); ++code) glyphs[code] = encode(kCodePoints[code]);
  return glyphs;
}

// Static storage, so the views cp437_glyph hands out stay valid for the whole run.
constexpr std::array<Utf8, 256> kGlyphs = encode_all();

}  // namespace

char32_t cp437_code_point(unsigned char code) { return kCodePoints[code]; }

std::string_view cp437_glyph(unsigned char code) {
  // Must stay a reference: the view returned points into it, and a local copy would leave it
  // dangling.
  const Utf8& glyph = kGlyphs[code];
  return {glyph.bytes.data(), glyph.size};
}

unsigned char cp437_from_code_point(char32_t code_point) {
  // Starting at 128 keeps 0 free to mean "not found"; ASCII gives 0 too, so callers deal with it
  // first.
  for (std::size_t code = 128; code < kCodePoints.size(); ++code) {
    if (kCodePoints[code] == code_point) return static_cast<unsigned char>(code);
  }
  return 0;
}

void append_as_utf8(std::string_view cp437, std::string& out) {
  for (char c : cp437) {
    // Where char is signed, code 130 would be -126 and pass for ASCII below.
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80) {
      // Not by way of the glyph table, which would turn a line feed (10) into the picture 0x25D9.
      out.push_back(c);
    } else {
      out.append(cp437_glyph(code));
    }
  }
}

std::string path_from_typed(std::string_view typed) {
  std::string path;
  // A lower bound only: each code from 128 up grows to two or three bytes.
  path.reserve(typed.size());
  append_as_utf8(typed, path);
  return path;
}

std::string shown_from_path(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  // No step here: next_character moves `at` on by at least one byte, which ends the loop.
  for (std::size_t at = 0; at < name.size();) {
    const char32_t point = next_character(name, at);
    // Stays '?' for control characters and 127, which neither branch below takes.
    unsigned char code = '?';
    if (point >= 0x20 && point < 0x7F) {
      code = static_cast<unsigned char>(point);
    } else if (point >= 0x80) {
      // Bytes outside UTF-8 have no glyph: the lookup gives 0 for them.
      if (const unsigned char found = cp437_from_code_point(point); found != 0) code = found;
    }
    shown.push_back(static_cast<char>(code));
  }
  return shown;
}

char32_t next_character(std::string_view name, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(name[at]);
  Utf8Decoder decoder;
  // `at` moves only once a whole character is decoded, so a failed sequence costs one byte: after
  // C3 41, C3 is given alone and the next call reads 'A'.
  for (std::size_t end = at; end < name.size(); ++end) {
    const Utf8Decoder::Step step = decoder.add(static_cast<unsigned char>(name[end]));
    if (step == Utf8Decoder::Step::inside) continue;
    if (step != Utf8Decoder::Step::character) break;
    at = end + 1;
    return decoder.code_point();
  }
  // Not well-formed, or cut short by the end of the name: the lead alone.
  ++at;
  // A stray C3 gives 0xDCC3.
  return kNotUtf8 + lead;
}

}  // namespace belz::text
