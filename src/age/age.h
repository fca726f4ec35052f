// Writing files in the age format, version 1 (age-encryption.org/v1), as
// the standard age tool reads them: a textual header that wraps a fresh
// 16-byte file key for each recipient (X25519 public keys, or one
// passphrase through scrypt) and ends with an HMAC-SHA-256 of itself, then
// the payload in 64 KiB chunks of ChaCha20-Poly1305 (the STREAM
// construction: an 11-byte big-endian counter and a last-chunk flag as the
// nonce, the key from HKDF-SHA-256 over a 16-byte random nonce), either
// binary or in the ASCII armor. Every primitive is libsodium's; keys are
// wiped once used. Reading age files is left to the age tool.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace belz::age {

inline constexpr std::size_t kFileKeySize = 16;
inline constexpr std::size_t kChunkSize = 64 * 1024;
inline constexpr std::size_t kTagSize = 16;
// scrypt's work factor as a base-two logarithm: age's own default, and the
// range age accepts when it decrypts.
inline constexpr int kDefaultWorkFactor = 18;
inline constexpr int kMaxWorkFactor = 22;

using Bytes = std::span<const unsigned char>;

// HKDF-SHA-256 (RFC 5869): extract with salt, expand with info into out
// (at most 255 * 32 bytes), on libsodium's HMAC-SHA-256.
void hkdf_sha256(Bytes ikm, Bytes salt, std::string_view info, std::span<unsigned char> out);

// A Bech32 string (BIP 173) taken apart: its human-readable part in lower
// case and its data as 5-bit values, checksum removed. As age reads it,
// without BIP 173's limit of 90 characters. nullopt, with the reason in
// *error, for mixed case, a character outside the alphabet, no separator,
// an empty human-readable part, a short or wrong checksum.
struct Bech32 {
  std::string hrp;
  std::vector<unsigned char> values;
};
std::optional<Bech32> bech32_decode(std::string_view text, std::string* error);

// The 5-bit values as bytes; nullopt when the padding left over is more
// than 4 bits or not zero.
std::optional<std::vector<unsigned char>> bech32_bytes(const std::vector<unsigned char>& values);

// An X25519 public key: a recipient "age1...".
using X25519Recipient = std::array<unsigned char, 32>;

// Reads one recipient as age writes it. nullopt, with a reason in *error,
// for anything but an "age1" X25519 recipient (an SSH key, a plugin or
// post-quantum recipient is named as not supported).
std::optional<X25519Recipient> parse_recipient(std::string_view text, std::string* error);

// A recipients file as age reads it: one recipient a line, lines starting
// with "#" and empty lines skipped. nullopt, with the reason in *error
// ("line 3: ..."), at the first line that is not a recipient (an identity
// is named as one), or when there is none; the bad line itself is not
// repeated, as age does not, since the file may hold secrets.
std::optional<std::vector<X25519Recipient>> parse_recipients_file(std::string_view contents,
                                                                  std::string* error);

// Where random bytes come from: the system's, through libsodium, unless a
// test gives fixed ones.
using RandomSource = std::function<void(std::span<unsigned char>)>;
RandomSource system_random();

// Where a file's bytes go. False stops the file: later writes do nothing.
using Sink = std::function<bool(std::string_view)>;

// The ASCII armor: "-----BEGIN AGE ENCRYPTED FILE-----", the bytes in
// padded base64, 64 columns a line, "-----END AGE ENCRYPTED FILE-----".
class ArmorWriter {
 public:
  explicit ArmorWriter(Sink sink);
  bool write(std::string_view bytes);
  // Writes the last line and the end line.
  bool finish();

 private:
  bool put_lines(std::string_view whole_groups);
  Sink sink_;
  bool begun_ = false;
  bool good_ = true;
  std::string pending_;  // fewer than 48 bytes, not yet encoded
  std::string lines_;
};

// Who can open the file: X25519 recipients, or one passphrase.
struct Recipients {
  std::vector<X25519Recipient> keys;
  // With no keys: the passphrase, used only for the scrypt derivation.
  std::string_view passphrase;
  int work_factor = kDefaultWorkFactor;
};

// Seals a batch of chunks on a few threads at once: the chunks of the
// STREAM payload are independent of each other. Threads start at the first
// batch of more than one chunk and end with the pool.
class SealerPool;

// One age file written as its plaintext comes, in constant memory: the
// header at construction, then the chunks in batches of 16 (1 MiB). A full
// batch is sealed on up to four threads while the next fills, and written
// (in order, and always from the caller's thread) once that next one is
// full too or the file ends; the last chunk is held back until finish,
// which seals it with the last-chunk flag. A fresh file key from the random
// source for each writer; it is wiped as soon as the header and the payload
// key are made, and the payload key and the plaintext when the writer goes.
class FileWriter {
 public:
  FileWriter(const Recipients& to, bool armored, Sink sink,
             const RandomSource& random = system_random());
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // False, with the reason in error(), when the header could not be made:
  // the passphrase derivation found too little memory, or a recipient is a
  // key no shared secret can be made with (a low-order point).
  bool ok() const { return good_; }
  const std::string& error() const { return error_; }
  // Takes plaintext. False once the sink has refused a write.
  bool write(std::string_view plaintext);
  // Seals the last chunk (an empty one for an empty file) and ends the
  // armor. The file is then complete.
  bool finish();

 private:
  bool begin(const Recipients& to, const RandomSource& random);
  bool emit(std::string_view bytes);
  // The chunks of one batch: slots of a chunk and its tag, one after
  // another, so that the sealed chunks lie in the order they are written.
  struct Batch {
    std::vector<unsigned char> slots;
    std::size_t chunks = 0;
    std::uint64_t first = 0;  // the chunk counter of slot 0
    std::size_t final_size = 0;
    bool last = false;
  };
  // Seals the first `chunks` slots of the current batch (the last of them
  // holding filled_ bytes, and flagged when last) and sends it off.
  bool seal_batch(std::size_t chunks, bool last);
  void seal_slot(const Batch& batch, std::size_t slot);
  // Waits for the batch in flight, if any, and writes it.
  bool drain();
  bool emit_batch(const Batch& batch);
  // Where the slot of the batch starts, making it first.
  static unsigned char* slot_memory(Batch& batch, std::size_t slot);

  Sink sink_;
  std::optional<ArmorWriter> armor_;
  std::array<unsigned char, 32> payload_key_{};
  std::array<Batch, 2> batches_;
  std::size_t current_ = 0;         // the batch being filled
  Batch* in_flight_ = nullptr;      // the batch being sealed
  std::size_t slot_ = 0;            // the slot being filled
  std::size_t filled_ = 0;          // its plaintext so far
  std::uint64_t next_counter_ = 0;  // of the current batch's slot 0
  std::unique_ptr<SealerPool> pool_;
  bool good_ = true;
  bool finished_ = false;
  std::string error_;
};

// Wipes secret bytes so that the compiler cannot leave them out.
void wipe(std::span<unsigned char> secret);
void wipe(std::string& secret);

}  // namespace belz::age
