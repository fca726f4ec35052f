// The small-file reader of encrypted files: any bytes on disk, taken in by
// the pair buffer as D does, must give exactly the pairs that the text
// convention leaves, refuse exactly the files with a bad marker, and undo
// the transform without loss.
//
// Input: the first byte is the combined key, the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/keys.h"
#include "engine/pair_buffer.h"
#include "files/files.h"
#include "fuzz_check.h"
#include "support/dos_text.h"

namespace {

using belz::engine::PairBuffer;
using belz::testing::as_text;

bool is_marker(char c) { return c == '0' || c == 'd'; }

// The form the forward transform gives an entry: marker "0" for a
// character of 32-127, "d" for one that was flipped out of the control range.
bool is_canonical(const belz::engine::Entry& entry) {
  auto below_32 = [](unsigned char c) { return static_cast<signed char>(c) < 32; };
  if (entry.marker == belz::engine::kMarkerPlain) return !below_32(entry.character);
  return below_32(static_cast<unsigned char>(entry.character ^ belz::engine::kFlip));
}

belz::engine::KeyTable one_key(unsigned char first) {
  belz::engine::KeyTable table;
  table.keys = 1;
  table.key[0][0] = first;
  table.key[0][1] = 13;
  return table;
}

void check_take_in(const PairBuffer& buffer, const belz::engine::EncryptedTakeIn& outcome,
                   const std::string& text) {
  const std::size_t pairs = std::min<std::size_t>(text.size() / 2, belz::engine::kPairEntries);
  BELZ_FUZZ_CHECK(static_cast<std::size_t>(buffer.max_row) == pairs);
  BELZ_FUZZ_CHECK(!outcome.read_error);
  BELZ_FUZZ_CHECK(outcome.too_long == (text.size() >= 2 * pairs + 2));
  bool real_file = true;
  for (std::size_t n = 0; n < pairs; ++n) {
    BELZ_FUZZ_CHECK(buffer.all_text[n].character == static_cast<unsigned char>(text[2 * n]));
    BELZ_FUZZ_CHECK(buffer.all_text[n].marker == static_cast<unsigned char>(text[2 * n + 1]));
    real_file = real_file && is_marker(text[2 * n + 1]);
  }
  BELZ_FUZZ_CHECK(outcome.real_file == real_file);
}

// Decrypting and encrypting again with the same key gives back every
// character; a file in the forward transform's own form comes back byte
// for byte.
void check_round_trip(PairBuffer& buffer, unsigned char key) {
  const belz::engine::KeyTable table = one_key(key);
  const std::string file = belz::engine::encrypted_bytes(buffer);
  bool canonical = true;
  for (std::int16_t n = 0; n < buffer.max_row; ++n) {
    canonical = canonical && is_canonical(buffer.all_text[static_cast<std::size_t>(n)]);
  }
  belz::engine::reverse_transform(buffer, table);
  const std::string restored = belz::engine::characters(buffer);

  auto again = std::make_unique<PairBuffer>();
  for (char c : restored) belz::engine::take_in_text_char(*again, static_cast<unsigned char>(c));
  belz::engine::forward_transform(*again, table);
  const std::string encrypted = belz::engine::encrypted_bytes(*again);
  for (std::size_t at = 0; at < encrypted.size(); at += 2) {
    BELZ_FUZZ_CHECK(static_cast<unsigned char>(encrypted[at]) >= 0x20);
    BELZ_FUZZ_CHECK(is_marker(encrypted[at + 1]));
  }
  if (canonical) BELZ_FUZZ_CHECK(encrypted == file);
  belz::engine::reverse_transform(*again, table);
  BELZ_FUZZ_CHECK(belz::engine::characters(*again) == restored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned char key = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  belz::files::TextReader fin = belz::files::TextReader::over_bytes(std::string(bytes));
  auto buffer = std::make_unique<PairBuffer>();
  const belz::engine::EncryptedTakeIn outcome = belz::engine::take_in_encrypted(*buffer, fin);
  check_take_in(*buffer, outcome, as_text(bytes));
  if (outcome.real_file) check_round_trip(*buffer, key);
  return 0;
}
