// HKDF-SHA-256 on libsodium's HMAC-SHA-256, which 1.0.18 has while its
// crypto_kdf_hkdf_sha256 came only in 1.0.19.
#include <sodium.h>

#include <algorithm>
#include <cstdint>

#include "age/age.h"

namespace belz::age {
namespace {

using Hmac = crypto_auth_hmacsha256_state;
constexpr std::size_t kHashSize = crypto_auth_hmacsha256_BYTES;

// libsodium takes no null pointer, even for no bytes: an empty span or
// view may have one.
const unsigned char* never_null(const unsigned char* bytes) {
  static constexpr unsigned char kNothing = 0;
  return bytes != nullptr ? bytes : &kNothing;
}

const unsigned char* never_null(std::string_view text) {
  return never_null(reinterpret_cast<const unsigned char*>(text.data()));
}

}  // namespace

void hkdf_sha256(Bytes ikm, Bytes salt, std::string_view info, std::span<unsigned char> out) {
  // Extract: an empty salt is a key of zeros, which HMAC pads to the same.
  std::array<unsigned char, kHashSize> prk{};
  Hmac state;
  crypto_auth_hmacsha256_init(&state, never_null(salt.data()), salt.size());
  crypto_auth_hmacsha256_update(&state, never_null(ikm.data()), ikm.size());
  crypto_auth_hmacsha256_final(&state, prk.data());
  // Expand: T(i) = HMAC(PRK, T(i-1) || info || i).
  std::array<unsigned char, kHashSize> block{};
  std::size_t done = 0;
  for (std::uint8_t counter = 1; done < out.size(); ++counter) {
    crypto_auth_hmacsha256_init(&state, prk.data(), prk.size());
    if (counter > 1) crypto_auth_hmacsha256_update(&state, block.data(), block.size());
    crypto_auth_hmacsha256_update(&state, never_null(info), info.size());
    crypto_auth_hmacsha256_update(&state, &counter, 1);
    crypto_auth_hmacsha256_final(&state, block.data());
    const std::size_t take = std::min(block.size(), out.size() - done);
    std::copy_n(block.begin(), take, out.begin() + static_cast<std::ptrdiff_t>(done));
    done += take;
  }
  sodium_memzero(&state, sizeof state);
  wipe(prk);
  wipe(block);
}

void wipe(std::span<unsigned char> secret) { sodium_memzero(secret.data(), secret.size()); }

void wipe(std::string& secret) {
  sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace belz::age
