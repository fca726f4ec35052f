// What the text model and the scorer that reads it agree on: the kinds of
// byte a pair's likelihood falls back on, and how run lengths are bucketed.
#pragma once

#include <bit>
#include <cstddef>

namespace belz::cli::model {

inline constexpr unsigned kKinds = 12;

// The kind of a code page 437 byte: small letters, capitals, digits, the
// blank, line feed, carriage return, tab, punctuation that ends or splits
// (. , ; : ! ?), other ASCII signs, accented letters (0x80-0xA5 and 0xE1),
// line and block drawing (0xB0-0xDF), and the rest (control characters,
// Greek and mathematical signs).
constexpr unsigned kind_of(unsigned c) {
  if (c >= 'a' && c <= 'z') return 0;
  if (c >= 'A' && c <= 'Z') return 1;
  if (c >= '0' && c <= '9') return 2;
  if (c == ' ') return 3;
  if (c == '\n') return 4;
  if (c == '\r') return 5;
  if (c == '\t') return 6;
  if (c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?') return 7;
  if (c > 32 && c < 127) return 8;
  if ((c >= 0x80 && c <= 0xA5) || c == 0xE1) return 9;
  if (c >= 0xB0 && c <= 0xDF) return 10;
  return 11;
}

inline constexpr std::size_t kGapBuckets = 128;

// Runs up to 95 long are told apart one by one, longer ones by eighths of
// a doubling, from 2 KiB on all in the last bucket.
constexpr std::size_t gap_bucket(std::size_t length) {
  if (length < 96) return length;
  // 8 * log2(length / 96), from the top bit and the three below it.
  const std::size_t top = static_cast<std::size_t>(std::bit_width(length)) - 1;
  const std::size_t eighths = 8 * top + ((length >> (top - 3)) & 7);
  const std::size_t base = 8 * 6 + ((96 >> 3) & 7);  // eighths of 96
  const std::size_t bucket = 96 + eighths - base;
  return bucket < kGapBuckets ? bucket : kGapBuckets - 1;
}

}  // namespace belz::cli::model
