// An age v1 file: the header with its stanzas and MAC, then the STREAM
// payload.
#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "age/age.h"
#include "age/sealer_pool.h"

namespace belz::age {
namespace {

constexpr std::string_view kVersionLine = "age-encryption.org/v1\n";
constexpr std::string_view kX25519Label = "age-encryption.org/v1/X25519";
constexpr std::string_view kScryptLabel = "age-encryption.org/v1/scrypt";
constexpr std::size_t kBodyColumns = 64;
constexpr std::size_t kPayloadNonceSize = 16;
constexpr std::size_t kBatchChunks = 16;
constexpr std::size_t kSealedChunk = kChunkSize + kTagSize;

using Key = std::array<unsigned char, 32>;
using FileKey = std::array<unsigned char, kFileKeySize>;

// Wipes what it holds when it goes, on every way out.
template <typename T>
struct Wiped {
  T bytes{};
  ~Wiped() { wipe(bytes); }
};

std::string base64(Bytes bytes) {
  std::string text(
      sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

Bytes as_bytes(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// "-> ARGS" and the body wrapped at 64 columns, ending in a shorter line
// (an empty one when the last is full).
std::string stanza_text(const std::string& arguments, Bytes body) {
  std::string text = "-> " + arguments + "\n";
  const std::string encoded = base64(body);
  std::size_t at = 0;
  for (;; at += kBodyColumns) {
    const std::string_view line = std::string_view(encoded).substr(at, kBodyColumns);
    text.append(line);
    text.push_back('\n');
    if (line.size() < kBodyColumns) break;
  }
  return text;
}

// The file key sealed under a wrap key with the zero nonce.
std::array<unsigned char, kFileKeySize + kTagSize> wrapped(const FileKey& file_key,
                                                           const Key& wrap_key) {
  std::array<unsigned char, kFileKeySize + kTagSize> body{};
  const std::array<unsigned char, crypto_aead_chacha20poly1305_ietf_NPUBBYTES> zero{};
  crypto_aead_chacha20poly1305_ietf_encrypt(body.data(), nullptr, file_key.data(), file_key.size(),
                                            nullptr, 0, nullptr, zero.data(), wrap_key.data());
  return body;
}

// nullopt when the recipient is a low-order point.
std::optional<std::string> x25519_stanza(const FileKey& file_key, const X25519Recipient& recipient,
                                         const RandomSource& random) {
  Wiped<Key> ephemeral;
  random(ephemeral.bytes);
  Key share{};
  crypto_scalarmult_base(share.data(), ephemeral.bytes.data());
  Wiped<Key> shared;
  if (crypto_scalarmult(shared.bytes.data(), ephemeral.bytes.data(), recipient.data()) != 0) {
    return std::nullopt;
  }
  std::array<unsigned char, 64> salt{};
  std::copy(share.begin(), share.end(), salt.begin());
  std::copy(recipient.begin(), recipient.end(), salt.begin() + 32);
  Wiped<Key> wrap_key;
  hkdf_sha256(shared.bytes, salt, kX25519Label, wrap_key.bytes);
  return stanza_text("X25519 " + base64(share), wrapped(file_key, wrap_key.bytes));
}

// nullopt when scrypt cannot have the memory its work factor asks.
std::optional<std::string> scrypt_stanza(const FileKey& file_key, std::string_view passphrase,
                                         int work_factor, const RandomSource& random) {
  std::array<unsigned char, 16> salt{};
  random(salt);
  std::string labelled(kScryptLabel);
  labelled.append(reinterpret_cast<const char*>(salt.data()), salt.size());
  Wiped<Key> wrap_key;
  if (crypto_pwhash_scryptsalsa208sha256_ll(
          reinterpret_cast<const std::uint8_t*>(passphrase.data()), passphrase.size(),
          reinterpret_cast<const std::uint8_t*>(labelled.data()), labelled.size(),
          std::uint64_t{1} << work_factor, 8, 1, wrap_key.bytes.data(),
          wrap_key.bytes.size()) != 0) {
    return std::nullopt;
  }
  return stanza_text("scrypt " + base64(salt) + " " + std::to_string(work_factor),
                     wrapped(file_key, wrap_key.bytes));
}

// The MAC line: HMAC-SHA-256 under HKDF(file key, "header") over the
// header up to and including "---".
std::string mac_line(const FileKey& file_key, std::string header) {
  header.append("---");
  Wiped<Key> mac_key;
  hkdf_sha256(file_key, {}, "header", mac_key.bytes);
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, mac_key.bytes.data(), mac_key.bytes.size());
  crypto_auth_hmacsha256_update(&state, as_bytes(header).data(), header.size());
  crypto_auth_hmacsha256_final(&state, mac.data());
  sodium_memzero(&state, sizeof state);
  return "--- " + base64(mac) + "\n";
}

}  // namespace

FileWriter::FileWriter(const Recipients& to, bool armored, Sink sink, const RandomSource& random)
    : sink_(std::move(sink)) {
  if (sodium_init() < 0) {
    good_ = false;
    error_ = "the crypto library cannot start";
    return;
  }
  if (armored) armor_.emplace(sink_);
  good_ = begin(to, random);
}

FileWriter::~FileWriter() {
  if (in_flight_ != nullptr) pool_->wait();
  pool_.reset();
  wipe(payload_key_);
  for (Batch& batch : batches_) wipe(batch.slots);
}

bool FileWriter::begin(const Recipients& to, const RandomSource& random) {
  Wiped<FileKey> file_key;
  random(file_key.bytes);
  std::string header(kVersionLine);
  if (to.keys.empty()) {
    auto stanza = scrypt_stanza(file_key.bytes, to.passphrase, to.work_factor, random);
    if (!stanza) error_ = "not enough memory for the passphrase's work factor";
    if (!stanza) return false;
    header += *stanza;
  }
  for (const X25519Recipient& key : to.keys) {
    auto stanza = x25519_stanza(file_key.bytes, key, random);
    if (!stanza) error_ = "a recipient is not a usable X25519 key";
    if (!stanza) return false;
    header += *stanza;
  }
  header += mac_line(file_key.bytes, header);
  std::array<unsigned char, kPayloadNonceSize> nonce{};
  random(nonce);
  hkdf_sha256(file_key.bytes, nonce, "payload", payload_key_);
  header.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  return emit(header);
}

bool FileWriter::emit(std::string_view bytes) {
  good_ = good_ && (armor_ ? armor_->write(bytes) : sink_(bytes));
  return good_;
}

// Seals one slot in place, its tag behind it, under the STREAM nonce: the
// 11-byte big-endian chunk counter and the last-chunk flag.
void FileWriter::seal_slot(const Batch& batch, std::size_t slot) {
  const bool is_final = slot + 1 == batch.chunks;
  const std::size_t size = is_final ? batch.final_size : kChunkSize;
  std::array<unsigned char, crypto_aead_chacha20poly1305_ietf_NPUBBYTES> nonce{};
  const std::uint64_t counter = batch.first + slot;
  for (std::size_t i = 0; i < 8; ++i)
    nonce[10 - i] = static_cast<unsigned char>(counter >> (8 * i));
  nonce[11] = batch.last && is_final ? 1 : 0;
  // The slots are the batch's own: the const is the caller's promise that
  // no other slot is touched.
  unsigned char* chunk = const_cast<unsigned char*>(batch.slots.data()) + slot * kSealedChunk;
  crypto_aead_chacha20poly1305_ietf_encrypt_detached(chunk, chunk + size, nullptr, chunk, size,
                                                     nullptr, 0, nullptr, nonce.data(),
                                                     payload_key_.data());
}

// The slots are made as the plaintext reaches them, so that a file of a
// few KB sets and wipes one chunk, not two batches. A batch that grows past
// its first slot is given room for all of them at once, and the memory it
// leaves is wiped first: no plaintext is left where the vector gave back.
unsigned char* FileWriter::slot_memory(Batch& batch, std::size_t slot) {
  const std::size_t needed = (slot + 1) * kSealedChunk;
  if (batch.slots.size() < needed) {
    if (batch.slots.capacity() < needed && !batch.slots.empty()) {
      std::vector<unsigned char> whole;
      whole.reserve(kBatchChunks * kSealedChunk);
      whole.assign(batch.slots.begin(), batch.slots.end());
      wipe(batch.slots);
      batch.slots.swap(whole);
    }
    batch.slots.resize(needed);
  }
  return batch.slots.data() + slot * kSealedChunk;
}

bool FileWriter::emit_batch(const Batch& batch) {
  const std::size_t length = (batch.chunks - 1) * kSealedChunk + batch.final_size + kTagSize;
  return emit(std::string_view(reinterpret_cast<const char*>(batch.slots.data()), length));
}

bool FileWriter::drain() {
  if (in_flight_ == nullptr) return true;
  pool_->wait();
  const Batch& sealed = *in_flight_;
  in_flight_ = nullptr;
  return emit_batch(sealed);
}

bool FileWriter::seal_batch(std::size_t chunks, bool last) {
  if (!drain()) return false;
  Batch& batch = batches_[current_];
  batch.chunks = chunks;
  batch.first = next_counter_;
  batch.final_size = last ? filled_ : kChunkSize;
  batch.last = last;
  next_counter_ += chunks;
  slot_memory(batch, chunks - 1);  // an empty last chunk has its tag there
  slot_ = 0;
  filled_ = 0;
  if (chunks == 1) {
    seal_slot(batch, 0);
    return emit_batch(batch);
  }
  if (!pool_) pool_ = std::make_unique<SealerPool>();
  pool_->submit(chunks, [this, &batch](std::size_t slot) { seal_slot(batch, slot); });
  in_flight_ = &batch;
  current_ ^= 1;
  return !last || drain();
}

bool FileWriter::write(std::string_view plaintext) {
  while (good_ && !finished_ && !plaintext.empty()) {
    // A full chunk waits for more plaintext: only then is it known not to
    // be the last.
    if (filled_ == kChunkSize) {
      if (slot_ + 1 == kBatchChunks) {
        if (!seal_batch(kBatchChunks, false)) return false;
      } else {
        ++slot_;
        filled_ = 0;
      }
    }
    const std::size_t take = std::min(kChunkSize - filled_, plaintext.size());
    std::memcpy(slot_memory(batches_[current_], slot_) + filled_, plaintext.data(), take);
    filled_ += take;
    plaintext.remove_prefix(take);
  }
  return good_ && !finished_;
}

bool FileWriter::finish() {
  if (!good_ || finished_) return false;
  finished_ = true;
  if (!seal_batch(slot_ + 1, true)) return false;
  wipe(payload_key_);
  good_ = !armor_ || armor_->finish();
  return good_;
}

}  // namespace belz::age
