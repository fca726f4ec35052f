// The age room's parts against published vectors (RFC 5869 for HKDF,
// BIP 173 for Bech32, the format's own example keys) and the structure of
// what it writes, opened again with libsodium.
#include "age/age.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/tasks.h"

namespace belz::age {
namespace {

// sodium_bin2hex() ends its text with a zero byte, so the buffer holds 2n + 1 characters and the
// last is taken off again. Empty input gives an empty string.
std::string to_hex(Bytes bytes) {
  std::string hex(2 * bytes.size() + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  hex.pop_back();
  return hex;
}

// The run from..from + count - 1 as bytes. The calls here stay within a byte: the highest,
// counting(0xb0, 80), ends at 0xff.
std::vector<unsigned char> counting(int from, int count) {
  std::vector<unsigned char> bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<unsigned char>(from + i));
  return bytes;
}

// One HKDF vector. okm is the expected output in hex, and its length also sets how many bytes are
// asked for.
struct HkdfCase {
  const char* name;
  std::vector<unsigned char> ikm, salt, info;
  const char* okm;
};

// RFC 5869, appendix A, test cases 1 to 3.
TEST(Hkdf, GivesTheRfc5869Vectors) {
  // 22 bytes, each of value 11 (0x0b).
  const std::vector<unsigned char> eleven(22, 0x0b);
  const HkdfCase cases[] = {
      {"basic", eleven, counting(0, 13), counting(0xf0, 10),
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {"long inputs", counting(0, 80), counting(0x60, 80), counting(0xb0, 80),
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e5"
       "90e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {"no salt, no info",
       eleven,
       {},
       {},
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const HkdfCase& c : cases) {
    // Two hex digits to a byte: the 84 digits of the first case ask for 42 bytes, more than one
    // SHA-256 block of 32, so the expansion has to run more than once.
    std::vector<unsigned char> okm(std::string_view(c.okm).size() / 2);
    hkdf_sha256(c.ikm, c.salt,
                std::string_view(reinterpret_cast<const char*>(c.info.data()), c.info.size()), okm);
    EXPECT_EQ(to_hex(okm), c.okm) << c.name;
  }
}

// BIP 173's valid checksums; the 84-character one, which BIP 173 refuses for
// its length only, is taken, as age sets no limit.
TEST(Bech32, TakesTheValidVectors) {
  const char* valid[] = {
      "A12UEL5L",
      "a12uel5l",
      "an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1tt5tgs",
      "abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw",
      "11qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqc8247j",
      "split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w",
      "?1ezyfcl",
      "an84characterslonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1569pvx",
  };
  for (const char* text : valid) {
    std::string why;
    EXPECT_TRUE(bech32_decode(text, &why)) << text << ": " << why;
  }
  std::string why;
  // The data part of this vector is the Bech32 alphabet in its own order, so its values must be 0
  // to 31. That also shows that values holds 5-bit groups, not bytes, and that the six checksum
  // characters are taken off.
  auto decoded = bech32_decode("abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw", &why);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->hrp, "abcdef");
  EXPECT_EQ(decoded->values, counting(0, 32));
}

TEST(Bech32, RefusesTheInvalidVectors) {
  // The odd bytes at the front are strings of their own because a \x escape takes as many hex
  // digits as follow it: "\x201" would be read as one escape, not as a blank and a "1".
  const std::string invalid[] = {
      std::string("\x20") + "1nwldj5",  // a character out of range in the HRP
      std::string("\x7f") + "1axkwrx",
      std::string("\x80") + "1eym55h",
      "pzry9x0s0muk",                    // no separator
      "1pzry9x0s0muk",                   // empty HRP
      "x1b4n0q5v",                       // a data character out of the alphabet
      "li1dgmt3",                        // too short a checksum
      std::string("de1lg7wt") + "\xff",  // a bad character in the checksum
      "A1G7SGD8",                        // the checksum of the upper-case HRP
      "10a06t8",                         // empty HRP
      "1qzzfhee",                        // empty HRP
      "A12uEL5L",                        // mixed case
  };
  for (const std::string& text : invalid) {
    std::string why;
    EXPECT_FALSE(bech32_decode(text, &why)) << text;
    // A refusal must also leave a reason in why, since callers show it to the user.
    EXPECT_FALSE(why.empty()) << text;
  }
}

// The format's example pair: the identity's public key is the recipient.
TEST(Recipient, IsTheExampleIdentitysPublicKey) {
  std::string why;
  auto identity = bech32_decode(
      "AGE-SECRET-KEY-1GFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPQ4EGAEX", &why);
  ASSERT_TRUE(identity) << why;
  // The identity is written in upper case, and the decoder gives the prefix back in lower case.
  EXPECT_EQ(identity->hrp, "age-secret-key-");
  // Regroups the 5-bit values into bytes: 52 values are 260 bits, which make 32 bytes and 4 bits
  // of padding.
  auto secret = bech32_bytes(identity->values);
  ASSERT_TRUE(secret && secret->size() == 32);
  X25519Recipient expected{};
  // Derives the public key from the secret by libsodium alone, so that parse_recipient() is
  // compared with a value it had no part in.
  crypto_scalarmult_base(expected.data(), secret->data());
  auto key =
      parse_recipient("age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj", &why);
  ASSERT_TRUE(key) << why;
  EXPECT_EQ(*key, expected);
}

TEST(Recipient, NamesWhatItIsNot) {
  // Each text fails at a different point. The second is the example recipient with its last
  // character changed, which breaks the checksum; the identity decodes well but has another
  // prefix; the row of q's carries fewer than the 52 data characters that 32 bytes need.
  const std::pair<const char*, const char*> cases[] = {
      {"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIG", "SSH keys are not supported"},
      {"age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwq", "wrong checksum"},
      {"age1pq1x34nzsvr0rxjsgdn8zgyhfe8j7ceq5r9rdel", "not Bech32"},
      {"AGE-SECRET-KEY-1GFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPQ4EGAEX",
       "not an age recipient"},
      {"age1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqn3dls8", "not a 32-byte key"},
      {"", "not an age recipient"},
  };
  for (const auto& [text, reason] : cases) {
    std::string why;
    EXPECT_FALSE(parse_recipient(text, &why)) << text;
    // The reason is looked for inside the message, so the words around it are free to change.
    EXPECT_NE(why.find(reason), std::string::npos) << text << ": " << why;
  }
}

constexpr const char* kExampleRecipient =
    "age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj";

TEST(RecipientsFile, SkipsCommentsAndEmptyLines) {
  std::string why;
  const std::string file = std::string("# team keys\n\n") + kExampleRecipient + "\r\n  \n";
  EXPECT_FALSE(parse_recipients_file(file, &why)) << "a line of blanks is not a recipient";
  EXPECT_EQ(why, "line 4: not an age1... recipient");
  // Here the last line has no line feed and still counts. The same key given twice stays two
  // entries; duplicates are not merged.
  auto keys = parse_recipients_file(
      std::string("# team keys\n\n") + kExampleRecipient + "\r\n" + kExampleRecipient, &why);
  ASSERT_TRUE(keys) << why;
  EXPECT_EQ(keys->size(), 2u);
  // A file of comments and empty lines is an error, not an empty list, for there would be nobody
  // to encrypt to.
  EXPECT_FALSE(parse_recipients_file("# nobody\n\n", &why));
  EXPECT_EQ(why, "no recipients found");
  EXPECT_FALSE(parse_recipients_file(
      "# mine\nAGE-SECRET-KEY-1GFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPQ4EGAEX\n",
      &why));
  // The whole message is compared, which also holds that the secret key is not repeated in it.
  EXPECT_EQ(why, "line 2: an identity, not a recipient (age-keygen -y gives its recipient)");
  EXPECT_FALSE(parse_recipients_file("ssh-rsa AAAA\n", &why));
  EXPECT_NE(why.find("line 1: SSH keys"), std::string::npos) << why;
}

// Bytes through the armor come back from its base64 lines.
TEST(Armor, WritesPaddedBase64In64ColumnLines) {
  // 48 bytes fill one line of 64 columns. 47 fill it with one "=" at the end, 49 need a second
  // line of 4 columns, and 96 make two full lines.
  for (std::size_t size : {0u, 1u, 47u, 48u, 49u, 96u, 1000u}) {
    std::string out;
    ArmorWriter armor([&](std::string_view bytes) {
      out.append(bytes);
      return true;
    });
    std::string bytes;
    // As 7 is odd, i * 7 goes through all 256 byte values before it repeats, so the 1000-byte case
    // has zeros and bytes above 0x7f in it.
    for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i * 7));
    // Written in awkward pieces, as a stream gives them.
    for (std::size_t at = 0; at < size; at += 5) ASSERT_TRUE(armor.write(bytes.substr(at, 5)));
    // Pieces of 5 bytes fit neither base64's groups of 3 nor a line's 48 bytes, so finish() has
    // the bytes still held back to write, then the end line.
    ASSERT_TRUE(armor.finish());
    ASSERT_TRUE(out.starts_with("-----BEGIN AGE ENCRYPTED FILE-----\n")) << out;
    ASSERT_TRUE(out.ends_with("-----END AGE ENCRYPTED FILE-----\n")) << out;
    std::string body = out.substr(35, out.size() - 35 - 33);
    std::string joined;
    for (std::size_t at = 0; at < body.size();) {
      const std::size_t end = body.find('\n', at);
      const std::string line = body.substr(at, end - at);
      EXPECT_LE(line.size(), 64u);
      // The line that ends where the body ends is the last, the one line that may be shorter than
      // 64.
      if (end + 1 < body.size()) {
        EXPECT_EQ(line.size(), 64u) << "only the last line is short";
      }
      joined += line;
      at = end + 1;
    }
    std::vector<unsigned char> decoded(size + 3);
    std::size_t length = 0;
    // With no end pointer given, libsodium fails unless the whole text is used up, and this
    // variant insists on the "=" padding. Stray characters or missing padding therefore show here.
    ASSERT_EQ(sodium_base642bin(decoded.data(), decoded.size(), joined.data(), joined.size(),
                                nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0)
        << size;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded.data()), length), bytes);
  }
}

Recipients keys_of(std::vector<X25519Recipient> keys) {
  Recipients to;
  to.keys = std::move(keys);
  return to;
}

// A file key, then the stanzas' and the nonce's randomness, all fixed.
RandomSource fixed_random() {
  // The counter is shared, so copies of the source go on from one another instead of starting
  // again at 1. The first 16 bytes drawn, the file key, are thus 1 to 16, which the tests rebuild
  // with counting(1, 16).
  auto next = std::make_shared<unsigned char>(1);
  return [next](std::span<unsigned char> out) {
    for (unsigned char& byte : out) byte = (*next)++;
  };
}

struct Parsed {
  std::string header;  // up to and including "---"
  std::string mac;
  std::vector<unsigned char> payload;
};

// Cuts a binary file at the first "\n---". The MAC runs from behind the blank after that mark to
// the line feed, and the rest, which may hold any byte, is the payload with its nonce in front.
Parsed split_file(const std::string& file) {
  Parsed parsed;
  const std::size_t mark = file.find("\n---") + 4;
  parsed.header = file.substr(0, mark);
  const std::size_t end = file.find('\n', mark);
  parsed.mac = file.substr(mark + 1, end - mark - 1);
  parsed.payload.assign(file.begin() + static_cast<std::ptrdiff_t>(end) + 1, file.end());
  return parsed;
}

// The payload opened chunk by chunk with the STREAM nonces; empty when a
// chunk does not open or the last has not the flag.
std::optional<std::string> open_payload(Bytes file_key, const std::vector<unsigned char>& payload) {
  std::array<unsigned char, 32> key{};
  // The payload's first 16 bytes are the salt from which, with the file key, the chunk key is
  // derived; the chunks start behind them.
  hkdf_sha256(file_key, Bytes(payload).first(16), "payload", key);
  std::array<unsigned char, 12> nonce{};
  std::string plain;
  std::size_t at = 16;
  for (std::uint64_t counter = 0; at < payload.size(); ++counter) {
    // A chunk is sealed with its tag behind it; the last one takes whatever is left.
    const std::size_t sealed = std::min(kChunkSize + kTagSize, payload.size() - at);
    for (std::size_t i = 0; i < 8; ++i) {
      // The counter goes big-endian into bytes 3 to 10, and bytes 0 to 2 stay zero: a counter of
      // 258 (0x0102) puts 2 into nonce[10] and 1 into nonce[9].
      nonce[10 - i] = static_cast<unsigned char>(counter >> (8 * i));
    }
    // The last byte marks the final chunk. As it is part of the nonce, a payload cut off at a
    // chunk's end does not open.
    nonce[11] = at + sealed == payload.size() ? 1 : 0;
    std::vector<unsigned char> chunk(sealed);
    unsigned long long length = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(chunk.data(), &length, nullptr,
                                                  payload.data() + at, sealed, nullptr, 0,
                                                  nonce.data(), key.data()) != 0) {
      return std::nullopt;
    }
    plain.append(reinterpret_cast<char*>(chunk.data()), static_cast<std::size_t>(length));
    at += sealed;
  }
  return plain;
}

TEST(FileWriter, SealsEveryChunkWithTheStreamNoncesAndMacsTheHeader) {
  X25519Recipient key{};
  key[0] = 9;  // the base point: a usable public key
  // The sizes stand on both sides of a chunk's end and of a batch's end, where a last chunk could
  // be flagged wrongly, left out or followed by an empty one.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kChunkSize - 1, kChunkSize,
                           kChunkSize + 1, 2 * kChunkSize, 3 * kChunkSize + 5,
                           // a batch of 16 chunks, and across batches
                           16 * kChunkSize, 16 * kChunkSize + 1, 33 * kChunkSize + 7}) {
    std::string file;
    FileWriter writer(
        keys_of({key}), false,
        [&](std::string_view bytes) {
          file.append(bytes);
          return true;
        },
        fixed_random());
    ASSERT_TRUE(writer.ok()) << writer.error();
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<char>('a' + i % 26));
    for (std::size_t at = 0; at < size; at += 10000)
      ASSERT_TRUE(writer.write(text.substr(at, 10000)));
    ASSERT_TRUE(writer.finish());

    const Parsed parsed = split_file(file);
    // Rounded up, so a text of exactly kChunkSize is one chunk and one byte more makes two. An
    // empty text still has one chunk, which is nothing but a tag.
    const std::size_t chunks = size == 0 ? 1 : (size + kChunkSize - 1) / kChunkSize;
    // The 16 bytes are the payload's nonce; then come the text and one tag for each chunk.
    EXPECT_EQ(parsed.payload.size(), 16 + size + chunks * kTagSize) << size;
    const auto file_key = counting(1, 16);
    EXPECT_EQ(open_payload(file_key, parsed.payload), text) << size;

    std::array<unsigned char, 32> mac_key{};
    // The header's MAC has a key of its own, derived from the same file key with no salt and the
    // label "header".
    hkdf_sha256(file_key, {}, "header", mac_key);
    std::array<unsigned char, 32> mac{};
    // The MAC covers the header up to and including "---", but not the blank behind it, which is
    // why split_file() cuts there.
    crypto_auth_hmacsha256(mac.data(), reinterpret_cast<const unsigned char*>(parsed.header.data()),
                           parsed.header.size(), mac_key.data());
    // 32 bytes give 43 characters without padding, and a zero byte after them. The comparison goes
    // through c_str() so that the unused rest of the 64 is left out.
    std::string encoded(64, '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), mac.data(), mac.size(),
                      sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    EXPECT_EQ(parsed.mac, encoded.c_str()) << size;
    EXPECT_TRUE(parsed.header.starts_with("age-encryption.org/v1\n-> X25519 ")) << parsed.header;
  }
}

// The caller seals beside the helpers: one fewer than the processors the
// process may use (its affinity, as taskset gives it), at most four.
TEST(FileWriter, SealsOnAsManyThreadsAsTheProcessorsItMayUse) {
  if (platform::posix_only()) GTEST_SKIP() << "the POSIX paths are told no affinity";
  X25519Recipient key{};
  key[0] = 9;
  // Expected helpers: none for 1 processor, 1 for 2, 2 for 3, and for 6 the cap of 4 instead of 5.
  // A count that limit_to() does not grant is passed over.
  for (int processors : {1, 2, 3, 6}) {
    testing::Affinity affinity;
    if (!affinity.limit_to(processors)) continue;
    FileWriter writer(
        keys_of({key}), false, [](std::string_view) { return true; }, fixed_random());
    ASSERT_TRUE(writer.ok()) << writer.error();
    // Three batches of 16 chunks give the helpers work to be started for. They are counted before
    // finish(), while the writer is still in use.
    ASSERT_TRUE(writer.write(std::string(3 * 16 * kChunkSize, 'x')));
    EXPECT_EQ(testing::threads_named("sealer").size(),
              static_cast<std::size_t>(std::min(4, processors - 1)))
        << processors << " processors";
    ASSERT_TRUE(writer.finish());
  }
}

TEST(FileWriter, RefusesALowOrderRecipient) {
  const X25519Recipient zero{};
  FileWriter writer(
      keys_of({zero}), false, [](std::string_view) { return true; }, fixed_random());
  // The refusal comes from the constructor, so a caller has to look at ok() before it writes.
  EXPECT_FALSE(writer.ok());
  EXPECT_EQ(writer.error(), "a recipient is not a usable X25519 key");
}

TEST(FileWriter, StopsWhenTheSinkRefuses) {
  X25519Recipient key{};
  key[0] = 9;
  int calls = 0;
  // The sink takes its first call and refuses from the second on.
  FileWriter writer(
      keys_of({key}), false, [&](std::string_view) { return ++calls < 2; }, fixed_random());
  ASSERT_TRUE(writer.ok());
  // The header, then the first batch of 16 chunks, which is refused.
  EXPECT_FALSE(writer.write(std::string(40 * kChunkSize, 'x')));
  EXPECT_FALSE(writer.finish());
  // Still 2 after finish(): once refused, the sink is not called again, neither for the other
  // chunks of the 40 nor for the end of the file.
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace belz::age
