// The cipher over blocks of any length, for files of any size, in the pair
// format of pair_format.h.
//
// Each loop comes in the instruction sets of simd/simd.h: a plain loop, and
// on x86-64 vector loops that take 16 or 32 characters at a time with no
// branch that depends on the data but for the rare lane that needs one. All
// of them give the same bytes; the default is the fastest this processor
// runs.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "simd/simd.h"

namespace belz::engine {

using simd::Simd;

// Writes the pair of every character of text to pairs, which must hold
// 2 * text.size() bytes.
void encrypt_pairs(std::span<const char> text, unsigned char key, char* pairs,
                   Simd simd = simd::best_simd());

// What encrypt_text made of a block of raw file bytes.
struct TextPairs {
  std::size_t characters = 0;  // of text: 2 * characters bytes of pairs written
  bool ctrl_z = false;         // a Ctrl-Z ended the text inside the block
};

// Reading as DOS text and encrypting in one pass: writes the pairs of the
// text of raw (raw without its carriage returns, up to its first Ctrl-Z) to
// pairs, which must hold 2 * raw.size() bytes.
TextPairs encrypt_text(std::span<const char> raw, unsigned char key, char* pairs,
                       Simd simd = simd::best_simd());

// encrypt_text, and where the first byte that the text convention would
// change stands in raw, as files::find_text_change tells it: found in the
// same pass where the instruction set allows.
struct TextPairsAndChange {
  TextPairs made;
  std::size_t change = 0;
};
TextPairsAndChange encrypt_text_finding_change(std::span<const char> raw, unsigned char key,
                                               char* pairs, Simd simd = simd::best_simd());

// True when the second byte of every pair is "0" or "d". An odd last byte
// is not a pair and is not looked at.
bool markers_valid(std::span<const char> pairs, Simd simd = simd::best_simd());

// What check_pairs found in a block of raw file bytes read as pairs from
// its first byte.
struct PairCheck {
  // Bytes from the start before the first carriage return or Ctrl-Z: all
  // of them when there is neither, and then the block is its own text.
  std::size_t clean = 0;
  // The second byte of every pair wholly inside those bytes is "0" or "d".
  bool markers_valid = true;
};

// Reading as DOS text and checking the markers in one pass, up to the
// first byte that the text convention would change.
PairCheck check_pairs(std::span<const char> raw, Simd simd = simd::best_simd());

// The index of the first pair whose marker is neither "0" nor "d", or
// pairs.size() / 2 when every marker is good: where markers_valid found a
// fault, for a message that names its byte.
std::size_t first_bad_marker(std::span<const char> pairs);

// Restores the character of every complete pair to text, which must hold
// pairs.size() / 2 bytes. Gives markers_valid(pairs): the restored
// characters of a block with a bad marker mean nothing.
bool decrypt_pairs(std::span<const char> pairs, unsigned char key, char* text,
                   Simd simd = simd::best_simd());

// Copies text to out with a carriage return before every line feed, as text
// is written to disk; out must hold 2 * text.size() bytes. Gives the length
// written.
std::size_t expand_line_ends(std::span<const char> text, char* out, Simd simd = simd::best_simd());

// What decrypt_lines made of a block of pairs.
struct LinesMade {
  std::size_t length = 0;  // of the lines written
  bool markers_valid = true;
};

// decrypt_pairs and then expand_line_ends in one pass: the restored
// characters of every complete pair, each line feed as carriage return and
// line feed, written to out, which must hold pairs.size() bytes. The lines
// of a block with a bad marker mean nothing.
LinesMade decrypt_lines(std::span<const char> pairs, unsigned char key, char* out,
                        Simd simd = simd::best_simd());

// What decrypt_checked_lines made of a block of raw file bytes.
struct CheckedLines {
  std::size_t length = 0;  // of the lines written
  // No byte is a carriage return or a Ctrl-Z and every marker is good, as
  // check_pairs tells: only then do the lines mean anything.
  bool clean = true;
};

// check_pairs and then decrypt_lines of the block's complete pairs, in one
// pass where the instruction set allows: a range of an encrypted file
// read whole. out must hold raw.size() bytes.
CheckedLines decrypt_checked_lines(std::span<const char> raw, unsigned char key, char* out,
                                   Simd simd = simd::best_simd());

}  // namespace belz::engine
