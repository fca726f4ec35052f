// The pair buffer of small-file encryption and decryption: up to 24000
// entries in the pair format (pair_format.h), transformed in place one pass
// per key as the original program does.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/keys.h"
#include "engine/pair_format.h"
#include "files/files.h"

namespace belz::engine {

inline constexpr std::int16_t kPairEntries = 24000;
using Entry = Pair;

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
  // Two bytes other than line feeds followed the 24000th entry: the file
  // is too long for the buffer.
  bool too_long = false;
  // Reading failed part way; what was read is not to be trusted.
  bool read_error = false;
};

// Fills the buffer pairwise from the text of an encrypted file and sets
// max_row to the number of complete pairs. Reading goes on to the end after
// a bad marker, but stops once the buffer is full and the file goes on.
EncryptedTakeIn take_in_encrypted(PairBuffer& buffer, files::TextReader& fin);

}  // namespace belz::engine
