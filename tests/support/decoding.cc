/*
 * Feeds a key decoder all the bytes before draining its codes in order.
 */
#include "support/decoding.h"

namespace belz::testing {

std::vector<int> decode(keyboard::KeyDecoder& decoder, std::string_view bytes, bool wait_ends) {
  // Where char is signed, 0xC3 is -61; the cast makes it 195.
  for (char byte : bytes) decoder.add(static_cast<unsigned char>(byte));
  if (wait_ends) decoder.timeout();
  std::vector<int> codes;
  while (decoder.has_code()) codes.push_back(decoder.take());
  return codes;
}

std::vector<int> decode(std::string_view bytes) {
  keyboard::KeyDecoder decoder;
  return decode(decoder, bytes);
}

}  // namespace belz::testing
