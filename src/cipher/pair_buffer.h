// The pair buffer and the encrypted file format.
//
// Encrypted file layout. An encrypted file is a run of pairs, one for each
// character of the text, and nothing else: no header, signature, length,
// key check or trailer.
//
//   offset 2n      the character of entry n after the forward transform,
//                  0x20 to 0xFF
//   offset 2n + 1  the marker of entry n: 0x30 ("0") when the character
//                  stands as the key XOR left it, 0x64 ("d") when it was
//                  XORed with 0x64 as well
//
// The file is twice as long as the text has characters: 0 to 48000 bytes.
// It is read and written as DOS text like every file of the program (a
// carriage return dropped, Ctrl-Z ending the text, a line feed written as
// carriage return and line feed); no byte of it is 0x0A, 0x0D or 0x1A, so
// the bytes on disk are exactly the pairs. A reader forms the pairs from the
// start of what the text convention delivers; an odd final byte is ignored.
//
// The transform. Forward: every character is XORed with the first character
// of each key in turn, one pass per key, key 1 first; then every character
// that, read as a signed byte, is below 32 (0x00-0x1F and 0x80-0xFF) is
// XORed with 0x64 and marked "d". Reverse: the "d" entries are XORed with
// 0x64, then the key passes run again. Only the keys' first characters take
// part, so all the keys act as one XOR with one byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cipher/key_entry.h"
#include "files/files.h"

namespace belz::cipher {

inline constexpr std::int16_t kPairEntries = 24000;
inline constexpr unsigned char kMarkerPlain = 0x30;    // "0"
inline constexpr unsigned char kMarkerFlipped = 0x64;  // "d"
// The marker step's flip value is the byte of its marker.
inline constexpr unsigned char kFlip = kMarkerFlipped;

struct Entry {
  unsigned char character;
  unsigned char marker;
};

// One run of encrypt or decrypt holds its text here; 48 kB, so keep it off
// the stack. Only entries 0 to max_row - 1 are meaningful.
struct PairBuffer {
  std::array<Entry, kPairEntries> all_text;
  std::int16_t max_row = 0;

  bool full() const { return max_row >= kPairEntries; }
};

// Stores a text character as the next entry, marked "0". The caller checks
// full() first: a character offered to a full buffer is dropped.
void take_in_text_char(PairBuffer& buffer, unsigned char letter);

// Turns entries 0 to max_row - 1 into their encrypted form.
void forward_transform(PairBuffer& buffer, const KeyTable& table);
// Turns encrypted entries back into their text characters; the markers stay.
void reverse_transform(PairBuffer& buffer, const KeyTable& table);

// The bytes of the encrypted file: every entry's character, then its marker.
std::string encrypted_bytes(const PairBuffer& buffer);
// The characters of entries 0 to max_row - 1, without their markers.
std::string characters(const PairBuffer& buffer);

struct EncryptedTakeIn {
  // Every marker read was "0" or "d".
  bool real_file = true;
  // A complete pair followed the 24000th entry: the file is too long for
  // the buffer.
  bool too_long = false;
  // Reading failed part way; what was read is not to be trusted.
  bool read_error = false;
};

// Fills the buffer pairwise from the text of an encrypted file and sets
// max_row to the number of complete pairs. Reading goes on to the end after
// a bad marker, but stops once the buffer is full and the file goes on.
EncryptedTakeIn take_in_encrypted(PairBuffer& buffer, files::TextReader& fin);

}  // namespace belz::cipher
