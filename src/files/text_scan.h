// The reading half of the text convention over one block of raw file bytes:
// every carriage return (13) dropped, the text ended at the first Ctrl-Z
// (26). TextReader runs these on each block it reads.
//
// Each comes in the instruction sets of simd/simd.h. The vector versions look at
// 64 bytes with one test, so that a block with neither byte is passed over
// at memory speed, and copy a block of DOS text, with a carriage return
// every few dozen bytes, in runs rather than byte by byte. All give the same
// results; the default is the fastest this processor runs.
#pragma once

#include <cstddef>
#include <span>

#include "simd/simd.h"

namespace belz::files {

// What copy_text made of a block.
struct TextCopy {
  std::size_t length = 0;  // bytes of text written
  bool ctrl_z = false;     // a Ctrl-Z ended the text inside the block
};

// Where the first carriage return or Ctrl-Z of raw stands; raw.size() when
// raw holds neither, and then raw is its own text.
std::size_t find_text_control(std::span<const char> raw, simd::Simd simd = simd::best_simd());

// Where the first byte of raw stands that the text convention would do more
// with than end a line at: a Ctrl-Z, or a carriage return not followed by a
// line feed (a carriage return as raw's last byte too, since its next byte
// is not in raw); raw.size() when there is none, and then the text of raw is
// raw less the carriage return of each CR LF.
std::size_t find_text_change(std::span<const char> raw, simd::Simd simd = simd::best_simd());

// Writes the text of raw to text, which must hold raw.size() bytes and not
// overlap raw: raw without its carriage returns, up to its first Ctrl-Z.
TextCopy copy_text(std::span<const char> raw, char* text, simd::Simd simd = simd::best_simd());

// Where in raw the character stands that copy_text gives at text_at: the
// carriage returns before it counted back in. raw.size() when the text of
// raw is shorter.
std::size_t raw_position_of(std::span<const char> raw, std::size_t text_at);

}  // namespace belz::files
