// Files this room writes, read by the real age tool: the public test
// vectors' constructions from their fixed inputs (the file key "YELLOW
// SUBMARINE", the randomness of ChaCha20 under "TEST RANDOMNESS TEST
// RANDOMNESS!", the X25519 identity and the scrypt passphrase of the
// vectors, the three-chunk payload's file key and nonce), armored and
// binary.
#include <gtest/gtest.h>
#include <sodium.h>

#include <set>
#include <string>
#include <vector>

#include "age/age.h"
#include "cli/program_run.h"
#include "support/test_support.h"

namespace belz::age {
namespace {

using testing::TempDir;

constexpr const char* kIdentity =
    "AGE-SECRET-KEY-1EGTZVFFV20835NWYV6270LXYVK2VKNX2MMDKWYKLMGR48UAWX40Q2P2LM0";

std::vector<unsigned char> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<unsigned char> from_hex(std::string_view hex) {
  std::vector<unsigned char> bytes(hex.size() / 2);
  sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, nullptr, nullptr);
  return bytes;
}

// The vectors' randomness: ChaCha20 (IETF, nonce and counter zero) under
// their fixed key.
std::vector<unsigned char> test_randomness(std::size_t size) {
  std::vector<unsigned char> stream(size);
  const std::string key = "TEST RANDOMNESS TEST RANDOMNESS!";
  const std::array<unsigned char, 12> nonce{};
  crypto_stream_chacha20_ietf(stream.data(), stream.size(), nonce.data(),
                              reinterpret_cast<const unsigned char*>(key.data()));
  return stream;
}

// Gives the bytes in order: the file key first, then what the stanzas and
// the payload nonce draw.
RandomSource scripted(std::vector<unsigned char> bytes) {
  auto state = std::make_shared<std::pair<std::vector<unsigned char>, std::size_t>>(bytes, 0);
  return [state](std::span<unsigned char> out) {
    for (unsigned char& byte : out) byte = state->first.at(state->second++);
  };
}

std::vector<unsigned char> joined(std::vector<unsigned char> a,
                                  const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Recipients keys_of(std::vector<X25519Recipient> keys) {
  Recipients to;
  to.keys = std::move(keys);
  return to;
}

Recipients passphrase_of(std::string_view passphrase, int work_factor) {
  Recipients to;
  to.passphrase = passphrase;
  to.work_factor = work_factor;
  return to;
}

X25519Recipient identity_public_key() {
  std::string why;
  auto identity = bech32_decode(kIdentity, &why);
  auto secret = bech32_bytes(identity->values);
  X25519Recipient key{};
  crypto_scalarmult_base(key.data(), secret->data());
  return key;
}

std::string written(const Recipients& to, bool armored, const RandomSource& random,
                    std::string_view plaintext) {
  std::string file;
  FileWriter writer(
      to, armored,
      [&](std::string_view bytes) {
        file.append(bytes);
        return true;
      },
      random);
  EXPECT_TRUE(writer.ok()) << writer.error();
  EXPECT_TRUE(writer.write(plaintext));
  EXPECT_TRUE(writer.finish());
  return file;
}

std::string base64(Bytes bytes) {
  std::string text(100, '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
  return text.c_str();
}

class AgeTool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(BELZ_AGE_TOOL).empty() || std::string(BELZ_AGE_TOOL).ends_with("NOTFOUND")) {
      GTEST_SKIP() << "the age tool is not installed";
    }
    testing::write_bytes(dir_ / "identity", std::string(kIdentity) + "\n");
  }
  // What age -d -i gives of the file, or its error.
  testing::ProgramResult decrypted(const std::string& file) {
    testing::write_bytes(dir_ / "file.age", file);
    return testing::run_command({BELZ_AGE_TOOL, "-d", "-i", dir_ / "identity", dir_ / "file.age"},
                                "", dir_.path());
  }
  TempDir dir_;
};

TEST_F(AgeTool, ReadsTheX25519VectorMadeFromItsFixedInputs) {
  const std::vector<unsigned char> randomness = test_randomness(48);
  for (bool armored : {false, true}) {
    const std::string file =
        written(keys_of({identity_public_key()}), armored,
                scripted(joined(bytes_of("YELLOW SUBMARINE"), randomness)), "age");
    if (!armored) {
      X25519Recipient share{};
      crypto_scalarmult_base(share.data(), randomness.data());
      EXPECT_TRUE(file.starts_with("age-encryption.org/v1\n-> X25519 " + base64(share) + "\n"))
          << file;
      const std::string nonce(randomness.begin() + 32, randomness.end());
      EXPECT_NE(file.find("\n" + nonce), std::string::npos) << "the nonce follows the MAC line";
      EXPECT_EQ(file.size(), file.find("\n" + nonce) + 1 + 16 + 3 + 16);
    }
    const testing::ProgramResult result = decrypted(file);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "age") << (armored ? "armored" : "binary");
  }
}

// Three full chunks of zeros, ones and twos under the vectors' fixed large
// file key and nonce.
TEST_F(AgeTool, ReadsTheThreeChunkPayloadMadeFromItsFixedInputs) {
  const std::vector<unsigned char> randomness =
      joined(joined(from_hex("7aa5bdac0e6afeed3dd0a7eccb42af44"), test_randomness(32)),
             from_hex("c82f71eb82029b77136399e485e879f4"));
  std::string text =
      std::string(kChunkSize, '\0') + std::string(kChunkSize, '\1') + std::string(kChunkSize, '\2');
  for (bool armored : {false, true}) {
    const std::string file =
        written(keys_of({identity_public_key()}), armored, scripted(randomness), text);
    const testing::ProgramResult result = decrypted(file);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out == text) << (armored ? "armored" : "binary");
  }
}

// The scrypt vector: passphrase "password", work factor 10. Its stanza's
// salt is the first randomness; its body opens under the derived key.
TEST_F(AgeTool, WritesTheScryptVectorsStanzaFromItsFixedInputs) {
  const std::vector<unsigned char> randomness = test_randomness(32);
  const std::string file =
      written(passphrase_of("password", 10), false,
              scripted(joined(bytes_of("YELLOW SUBMARINE"), randomness)), "age");
  const std::vector<unsigned char> salt(randomness.begin(), randomness.begin() + 16);
  const std::string arguments = "-> scrypt " + base64(salt) + " 10\n";
  ASSERT_TRUE(file.starts_with("age-encryption.org/v1\n" + arguments)) << file;
  const std::string body_text = file.substr(22 + arguments.size(), 43);
  std::array<unsigned char, 32> body{};
  std::size_t length = 0;
  ASSERT_EQ(sodium_base642bin(body.data(), body.size(), body_text.data(), body_text.size(), nullptr,
                              &length, nullptr, sodium_base64_VARIANT_ORIGINAL_NO_PADDING),
            0);
  const std::string labelled =
      "age-encryption.org/v1/scrypt" + std::string(salt.begin(), salt.end());
  std::array<unsigned char, 32> wrap{};
  ASSERT_EQ(crypto_pwhash_scryptsalsa208sha256_ll(
                reinterpret_cast<const std::uint8_t*>("password"), 8,
                reinterpret_cast<const std::uint8_t*>(labelled.data()), labelled.size(), 1 << 10, 8,
                1, wrap.data(), wrap.size()),
            0);
  std::array<unsigned char, 16> file_key{};
  const std::array<unsigned char, 12> zero{};
  ASSERT_EQ(
      crypto_aead_chacha20poly1305_ietf_decrypt(file_key.data(), nullptr, nullptr, body.data(),
                                                body.size(), nullptr, 0, zero.data(), wrap.data()),
      0);
  EXPECT_EQ(std::string(file_key.begin(), file_key.end()), "YELLOW SUBMARINE");
}

// Plaintext of 0 to 47 bytes gives the armor every length of its last line
// once, a full one of 64 columns among them.
TEST_F(AgeTool, ReadsTheArmorWithEveryLengthOfItsLastLine) {
  std::set<std::size_t> last_lines;
  for (std::size_t size = 0; size < 48; ++size) {
    const std::string text(size, 't');
    const std::string file = written(keys_of({identity_public_key()}), true, system_random(), text);
    const std::size_t end = file.rfind("-----END");
    last_lines.insert(end - file.rfind('\n', end - 2) - 2);
    const testing::ProgramResult result = decrypted(file);
    EXPECT_EQ(result.status, 0) << size << ": " << result.err;
    EXPECT_EQ(result.out, text) << size;
  }
  EXPECT_EQ(last_lines.size(), 16u) << "lengths 4, 8, ... 64";
  EXPECT_EQ(*last_lines.rbegin(), 64u);
}

TEST_F(AgeTool, EachOfSeveralRecipientsCanRead) {
  X25519Recipient other{};
  crypto_scalarmult_base(other.data(), test_randomness(32).data());
  const std::string file =
      written(keys_of({other, identity_public_key()}), false, system_random(), "two readers");
  const testing::ProgramResult result = decrypted(file);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "two readers");
}

}  // namespace
}  // namespace belz::age
