// The terminal key decoder fed random bytes and timeouts: codes come out as
// whole keys (a 0 always with its second code), a timeout always ends what
// was begun, and a run of printable ASCII met outside a sequence gives
// exactly its own codes.
//
// Input: the first 8 bytes say after which bytes (bit n for byte n modulo
// 64) the Esc wait runs out; the rest are the bytes the terminal sends.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "keyboard/decoder.h"

namespace {

// Takes every code ready; a 0 must come with its second code at once.
void drain(belz::keyboard::KeyDecoder& decoder) {
  while (decoder.has_code()) {
    if (decoder.take() == 0) BELZ_FUZZ_CHECK(decoder.has_code());
    if (!decoder.has_code()) break;
  }
}

bool printable(unsigned char byte) { return byte >= 32 && byte < 127; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint64_t timeouts = 0;
  std::memcpy(&timeouts, data, sizeof timeouts);
  belz::keyboard::KeyDecoder decoder;
  for (std::size_t at = 8; at < size; ++at) {
    const unsigned char byte = data[at];
    const bool plain = !decoder.partial() && printable(byte);
    decoder.add(byte);
    if (plain) {
      BELZ_FUZZ_CHECK(decoder.has_code());
      BELZ_FUZZ_CHECK(decoder.take() == byte);
      BELZ_FUZZ_CHECK(!decoder.has_code() && !decoder.partial());
    }
    drain(decoder);
    if ((timeouts >> ((at - 8) % 64)) & 1) {
      decoder.timeout();
      BELZ_FUZZ_CHECK(!decoder.partial());
      drain(decoder);
    }
  }
  decoder.timeout();
  BELZ_FUZZ_CHECK(!decoder.partial());
  drain(decoder);
  return 0;
}
