// The cipher over blocks of any length, for files of any size.
//
// Every text character becomes a pair of bytes: the character XOR the
// combined key, and the marker "0"; when that value is a control character
// (below 32 read as signed, so 128-255 too) it is stored XOR 0x64 and the
// marker is "d" (0x64). So no byte of an encrypted file is below 0x20 and the
// text convention of reading and writing never changes a pair.
//
// On x86-64 the transforms take 16 characters at a time with SSE2, with no
// branch that depends on the data but for a lane of text with two line feeds
// or more; elsewhere they are plain loops the compiler can vectorise.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace belz::cipher {

inline constexpr char kPlainMarker = '0';
inline constexpr char kFlipMarker = 'd';

// Writes the pair of every character of text to pairs, which must hold
// 2 * text.size() bytes.
void encrypt_pairs(std::span<const char> text, unsigned char key, char* pairs);

// True when the second byte of every pair is "0" or "d". An odd last byte
// is not a pair and is not looked at.
bool markers_valid(std::span<const char> pairs);

// Restores the character of every complete pair to text, which must hold
// pairs.size() / 2 bytes. Gives markers_valid(pairs): the restored
// characters of a block with a bad marker mean nothing.
bool decrypt_pairs(std::span<const char> pairs, unsigned char key, char* text);

// Copies text to out with a carriage return before every line feed, as text
// is written to disk; out must hold 2 * text.size() bytes. Gives the length
// written.
std::size_t expand_line_ends(std::span<const char> text, char* out);

}  // namespace belz::cipher
