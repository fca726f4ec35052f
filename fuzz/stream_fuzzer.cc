// The streaming reader of encrypted files behind G, and the streaming
// encryption behind F: any bytes on disk are checked, decrypted and
// encrypted block by block exactly as the pair format says, whatever the
// block boundaries, the carriage returns dropped on the way and the odd
// byte carried from one block to the next.
//
// Input: byte 0 is the combined key; byte 1 chooses the blocks: the reader
// gives the file in reads of at most 1 + v * v / 32 bytes (v the byte: 1 to
// 2033, small ones closest together), as a pipe gives short reads, so that
// a few KB of input meet as many block boundaries as the input chooses,
// where it chooses. The rest is the file. Each instruction set the
// processor runs takes the same input. The reader's helper thread, which
// hands over the blocks a reader without it gives, is held to that by the
// reader's tests: a thread started for each input would cost more than
// the rest of the input together.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/large_stream.h"
#include "files/files.h"
#include "fuzz_check.h"
#include "simd/simd.h"
#include "support/dos_text.h"

namespace {

using belz::engine::BlockJob;
using belz::testing::as_text;

constexpr unsigned char kFlip = 0x64;

bool is_marker(char c) { return c == '0' || c == 'd'; }

std::size_t read_size(unsigned char choice) {
  const std::size_t v = choice;
  return 1 + v * v / 32;
}

std::string run_to_end(BlockJob& job) {
  std::string output;
  while (job.next_block()) output.append(job.output());
  BELZ_FUZZ_CHECK(!job.read_failed());
  return output;
}

// The text of the pairs as the format defines it, each line feed as
// carriage return and line feed; nothing when a marker is bad.
std::optional<std::string> decrypted(const std::string& text, unsigned char key) {
  std::string restored(text.size(), '\0');
  std::size_t size = 0;
  for (std::size_t at = 0; at + 1 < text.size(); at += 2) {
    if (!is_marker(text[at + 1])) return std::nullopt;
    auto c = static_cast<unsigned char>(text[at]);
    if (text[at + 1] == 'd') c ^= kFlip;
    c ^= key;
    if (c == '\n') restored[size++] = '\r';
    restored[size++] = static_cast<char>(c);
  }
  restored.resize(size);
  return restored;
}

std::string encrypted(const std::string& text, unsigned char key) {
  std::string pairs(2 * text.size(), '\0');
  for (std::size_t at = 0; at < text.size(); ++at) {
    auto value = static_cast<unsigned char>(static_cast<unsigned char>(text[at]) ^ key);
    const bool flip = static_cast<signed char>(value) < 32;
    pairs[2 * at] = static_cast<char>(flip ? value ^ kFlip : value);
    pairs[2 * at + 1] = flip ? 'd' : '0';
  }
  return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned char key = data[0];
  const std::size_t reads = read_size(data[1]);
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  auto reader = [&] { return belz::files::TextReader::over_bytes_in_reads(bytes, reads); };
  const std::string text = as_text(bytes);
  const std::optional<std::string> expected = decrypted(text, key);
  const std::string pairs = encrypted(text, key);

  // Every instruction set this processor runs, each held to the format.
  for (const belz::simd::Simd simd : belz::simd::simd_here()) {
    belz::files::TextReader for_check = reader();
    belz::engine::CheckJob check(for_check, simd);
    BELZ_FUZZ_CHECK(run_to_end(check).empty());
    BELZ_FUZZ_CHECK(check.not_encrypted() == !expected.has_value());
    if (expected) BELZ_FUZZ_CHECK(check.characters() == text.size() / 2);

    if (expected) {
      belz::files::TextReader for_decrypt = reader();
      belz::engine::DecryptJob decrypt(for_decrypt, key, simd);
      BELZ_FUZZ_CHECK(run_to_end(decrypt) == *expected);
      BELZ_FUZZ_CHECK(!decrypt.not_encrypted());
      BELZ_FUZZ_CHECK(decrypt.characters() == text.size() / 2);
    }

    belz::files::TextReader for_encrypt = reader();
    belz::engine::EncryptJob encrypt(for_encrypt, key, simd);
    BELZ_FUZZ_CHECK(run_to_end(encrypt) == pairs);
    BELZ_FUZZ_CHECK(encrypt.characters() == text.size());
  }
  return 0;
}
