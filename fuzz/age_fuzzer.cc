// The age room fed random bytes: a recipients file and a Bech32 string
// parse or are refused without harm, a refusal always says why, a decoded
// string's values are 5-bit and its human-readable part lower case, and an
// age file of the bytes as plaintext, written in pieces of the sizes the
// input picks, is as long as its chunks make it.
//
// Input: the first byte picks the size of the pieces (1 to 256 times 512
// bytes); the rest is the text of all three.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "age/age.h"
#include "fuzz_check.h"

namespace {

void check_parsers(std::string_view text) {
  std::string why;
  if (!belz::age::parse_recipients_file(text, &why)) BELZ_FUZZ_CHECK(!why.empty());
  why.clear();
  const auto decoded = belz::age::bech32_decode(text, &why);
  if (!decoded) {
    BELZ_FUZZ_CHECK(!why.empty());
    return;
  }
  BELZ_FUZZ_CHECK(!decoded->hrp.empty());
  for (char c : decoded->hrp) BELZ_FUZZ_CHECK(c < 'A' || c > 'Z');
  for (unsigned char value : decoded->values) BELZ_FUZZ_CHECK(value < 32);
}

void check_writer(std::string_view text, std::size_t piece) {
  belz::age::Recipients to;
  to.keys.push_back({9});  // the base point: a usable public key
  std::size_t payload = 0;
  bool in_payload = false;
  std::string header;
  belz::age::FileWriter writer(to, false, [&](std::string_view bytes) {
    if (!in_payload) {
      header.append(bytes);
      in_payload = true;
      return true;
    }
    payload += bytes.size();
    return true;
  });
  BELZ_FUZZ_CHECK(writer.ok());
  for (std::size_t at = 0; at < text.size(); at += piece) {
    BELZ_FUZZ_CHECK(writer.write(text.substr(at, piece)));
  }
  BELZ_FUZZ_CHECK(writer.finish());
  const std::size_t chunk = belz::age::kChunkSize;
  const std::size_t chunks = text.empty() ? 1 : (text.size() + chunk - 1) / chunk;
  BELZ_FUZZ_CHECK(payload == text.size() + chunks * belz::age::kTagSize);
  BELZ_FUZZ_CHECK(header.starts_with("age-encryption.org/v1\n-> X25519 "));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = (std::size_t{data[0]} + 1) * 512;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  check_parsers(text);
  check_writer(text, piece);
  return 0;
}
