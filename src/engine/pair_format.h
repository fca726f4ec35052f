// The encrypted file format and the transform of one character, for the
// small-file pair buffer and the block loops of large files alike.
//
// An encrypted file is a run of pairs, one for each character of the text,
// and nothing else: no header, signature, length, key check or trailer.
//
//   offset 2n      the character of text character n after the forward
//                  transform, 0x20 to 0xFF
//   offset 2n + 1  its marker: 0x30 ("0") when the character stands as the
//                  key XOR left it, 0x64 ("d") when it was XORed with 0x64
//                  as well
//
// So a text of n characters gives exactly 2n bytes. Files are read and
// written as DOS text (a carriage return dropped, Ctrl-Z ending the text, a
// line feed written as carriage return and line feed); no byte of a pair is
// 0x0A, 0x0D or 0x1A, so the bytes on disk are exactly the pairs. A reader
// forms the pairs from the start of what the text convention delivers; an
// odd final byte is ignored.
//
// The transform. Forward: the character is XORed with the first character
// of each key in turn, key 1 first (all the keys act as one XOR with the
// combined key); a result that, read as a signed byte, is below 32
// (0x00-0x1F and 0x80-0xFF) is XORed with 0x64 and marked "d", any other is
// marked "0". Reverse: a "d" character is XORed with 0x64, then with the
// combined key.
#pragma once

namespace belz::engine {

inline constexpr unsigned char kMarkerPlain = 0x30;    // "0"
inline constexpr unsigned char kMarkerFlipped = 0x64;  // "d"
// The value a flipped character is XORed with is the byte of its marker.
inline constexpr unsigned char kFlip = kMarkerFlipped;

struct Pair {
  unsigned char character;
  unsigned char marker;
  friend bool operator==(const Pair&, const Pair&) = default;
};

// Read as a signed byte, below 32: the characters the marker step flips.
constexpr bool is_control(unsigned char keyed) { return static_cast<signed char>(keyed) < 32; }

constexpr bool is_marker(unsigned char byte) {
  return byte == kMarkerPlain || byte == kMarkerFlipped;
}

// The marker step of the forward transform, on a character the keys have
// already been XORed into.
constexpr Pair mark(unsigned char keyed) {
  if (is_control(keyed)) return {static_cast<unsigned char>(keyed ^ kFlip), kMarkerFlipped};
  return {keyed, kMarkerPlain};
}

// The marker step undone: the character as the keys left it.
constexpr unsigned char unmark(Pair pair) {
  return pair.marker == kMarkerFlipped ? static_cast<unsigned char>(pair.character ^ kFlip)
                                       : pair.character;
}

// The whole transform of one character with the combined key.
constexpr Pair encrypt_char(unsigned char letter, unsigned char key) {
  return mark(static_cast<unsigned char>(letter ^ key));
}

constexpr unsigned char decrypt_pair(Pair pair, unsigned char key) {
  return static_cast<unsigned char>(unmark(pair) ^ key);
}

}  // namespace belz::engine
