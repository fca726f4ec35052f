// Bech32 (BIP 173) decoding, the checksum over the lower-case form.
#include <cstdint>

#include "age/age.h"

namespace belz::age {
namespace {

// bech32_decode turns text into a lower-case prefix and 5-bit values: it folds the case, splits at
// the last '1', maps the rest through the alphabet and accepts only a matching checksum.
// bech32_bytes is a separate second step that regroups those values into bytes. Both give nullopt
// on failure, but only bech32_decode writes a reason, through a pointer that must not be null.
constexpr std::string_view kAlphabet = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::size_t kChecksumLength = 6;

std::uint32_t polymod(const std::vector<unsigned char>& values) {
  constexpr std::uint32_t kGenerator[] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd,
                                          0x2a1462b3};
  std::uint32_t check = 1;
  for (unsigned char value : values) {
    // The top five of the 30 bits are taken out before the shift drops them; each one set then
    // mixes in its own generator.
    const std::uint32_t top = check >> 25;
    check = ((check & 0x1ffffff) << 5) ^ value;
    for (int i = 0; i < 5; ++i) {
      if ((top >> i) & 1) check ^= kGenerator[i];
    }
  }
  return check;
}

std::vector<unsigned char> expanded_hrp(std::string_view hrp) {
  std::vector<unsigned char> values;
  // For "age" the result is 3 3 3 0 1 7 5: the high bits, a zero, the low five bits.
  for (char c : hrp) values.push_back(static_cast<unsigned char>(c) >> 5);
  values.push_back(0);
  for (char c : hrp) values.push_back(static_cast<unsigned char>(c) & 31);
  return values;
}

std::optional<Bech32> fail(std::string* error, const char* why) {
  *error = why;
  return std::nullopt;
}

// Every character printable ASCII and of one case; the lower-case form.
std::optional<std::string> lower_case_form(std::string_view text) {
  bool lower = false;
  bool upper = false;
  std::string folded;
  for (char c : text) {
    if (c < 33 || c > 126) return std::nullopt;
    lower = lower || (c >= 'a' && c <= 'z');
    upper = upper || (c >= 'A' && c <= 'Z');
    folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  if (lower && upper) return std::nullopt;
  return folded;
}

}  // namespace

std::optional<Bech32> bech32_decode(std::string_view text, std::string* error) {
  const std::optional<std::string> folded = lower_case_form(text);
  if (!folded) return fail(error, "not Bech32: mixed case or a character out of range");
  // The last '1' separates, since the prefix may hold one itself while the alphabet has none.
  const std::size_t separator = folded->rfind('1');
  if (separator == std::string::npos) return fail(error, "not Bech32: no separator");
  if (separator == 0) return fail(error, "not Bech32: no human-readable part");
  if (folded->size() - separator - 1 < kChecksumLength) {
    return fail(error, "not Bech32: the checksum is too short");
  }
  Bech32 decoded{folded->substr(0, separator), {}};
  for (char c : std::string_view(*folded).substr(separator + 1)) {
    const std::size_t value = kAlphabet.find(c);
    if (value == std::string_view::npos) return fail(error, "not Bech32: a character out of range");
    decoded.values.push_back(static_cast<unsigned char>(value));
  }
  std::vector<unsigned char> checked = expanded_hrp(decoded.hrp);
  checked.insert(checked.end(), decoded.values.begin(), decoded.values.end());
  if (polymod(checked) != 1) return fail(error, "not Bech32: wrong checksum");
  decoded.values.resize(decoded.values.size() - kChecksumLength);
  return decoded;
}

std::optional<std::vector<unsigned char>> bech32_bytes(const std::vector<unsigned char>& values) {
  std::vector<unsigned char> bytes;
  std::uint32_t bits = 0;
  int held = 0;
  for (unsigned char value : values) {
    bits = (bits << 5) | value;
    held += 5;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<unsigned char>(bits >> held));
    }
    // Keeps only the bits not yet given out, at most seven, so the next shift cannot overflow.
    // Values 31 and 28 make 1111111100: byte 255 goes out and two zero bits stay.
    bits &= (1u << held) - 1;
  }
  // What is left is padding: at most four bits, all zero. 52 values hold 260 bits, so 32 bytes and
  // four bits over.
  if (held > 4 || bits != 0) return std::nullopt;
  return bytes;
}

}  // namespace belz::age
