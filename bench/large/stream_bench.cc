// The block transforms of Large File Encryption and Decryption over one
// 64 KiB block, each beside the plain byte loop it replaces (this file is
// built without the vectoriser, so the peers stay byte loops).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cipher/large_stream.h"
#include "cipher/stream.h"
#include "files/text_scan.h"

namespace {

using belz::cipher::kLargeBlock;

std::string sample_text() {
  std::string text;
  for (int line = 0; text.size() < kLargeBlock; ++line) {
    text += "Line " + std::to_string(line) + " of a text file, with some words in it.\n";
  }
  text.resize(kLargeBlock);
  return text;
}

std::string sample_pairs() {
  const std::string text = sample_text();
  std::string pairs(2 * text.size(), '\0');
  belz::cipher::encrypt_pairs(text, 'k', pairs.data());
  return pairs;
}

// The same text with DOS line ends, as read from a file.
std::string sample_dos_text() {
  std::string dos;
  for (char c : sample_text()) {
    if (c == '\n') dos += '\r';
    dos += c;
  }
  dos.resize(kLargeBlock);
  return dos;
}

void count_bytes(benchmark::State& state, std::size_t per_iteration) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(per_iteration));
}

void plain_encrypt(const std::string& text, unsigned char key, char* pairs) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) ^ key);
    char marker = '0';
    if (static_cast<signed char>(c) < 32) {
      c = static_cast<unsigned char>(c ^ 0x64);
      marker = 'd';
    }
    *pairs++ = static_cast<char>(c);
    *pairs++ = marker;
  }
}

bool plain_decrypt(const std::string& pairs, unsigned char key, char* text) {
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const char marker = pairs[i + 1];
    if (marker != '0' && marker != 'd') return false;
    auto c = static_cast<unsigned char>(pairs[i]);
    if (marker == 'd') c = static_cast<unsigned char>(c ^ 0x64);
    *text++ = static_cast<char>(c ^ key);
  }
  return true;
}

void EncryptPairs(benchmark::State& state) {
  const std::string text = sample_text();
  std::vector<char> pairs(2 * text.size());
  for (auto _ : state) {
    belz::cipher::encrypt_pairs(text, 'k', pairs.data());
    benchmark::DoNotOptimize(pairs.data());
    benchmark::ClobberMemory();
  }
  count_bytes(state, text.size());
}
BENCHMARK(EncryptPairs);

void EncryptPlainByteLoop(benchmark::State& state) {
  const std::string text = sample_text();
  std::vector<char> pairs(2 * text.size());
  for (auto _ : state) {
    plain_encrypt(text, 'k', pairs.data());
    benchmark::DoNotOptimize(pairs.data());
    benchmark::ClobberMemory();
  }
  count_bytes(state, text.size());
}
BENCHMARK(EncryptPlainByteLoop);

void MarkersValid(benchmark::State& state) {
  const std::string pairs = sample_pairs();
  for (auto _ : state) benchmark::DoNotOptimize(belz::cipher::markers_valid(pairs));
  count_bytes(state, pairs.size());
}
BENCHMARK(MarkersValid);

void DecryptPairs(benchmark::State& state) {
  const std::string pairs = sample_pairs();
  std::vector<char> text(pairs.size() / 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(belz::cipher::decrypt_pairs(pairs, 'k', text.data()));
    benchmark::ClobberMemory();
  }
  count_bytes(state, pairs.size());
}
BENCHMARK(DecryptPairs);

void DecryptPlainByteLoop(benchmark::State& state) {
  const std::string pairs = sample_pairs();
  std::vector<char> text(pairs.size() / 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(plain_decrypt(pairs, 'k', text.data()));
    benchmark::ClobberMemory();
  }
  count_bytes(state, pairs.size());
}
BENCHMARK(DecryptPlainByteLoop);

void ExpandLineEnds(benchmark::State& state) {
  const std::string text = sample_text();
  std::vector<char> lines(2 * text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(belz::cipher::expand_line_ends(text, lines.data()));
    benchmark::ClobberMemory();
  }
  count_bytes(state, text.size());
}
BENCHMARK(ExpandLineEnds);

}  // namespace

namespace {

// The reader's carriage-return drop over a block of DOS text, the vector
// scan beside the same function without vector instructions.
template <belz::files::TextCopy (*copy)(std::span<const char>, char*)>
void CopyDosText(benchmark::State& state) {
  const std::string raw = sample_dos_text();
  std::vector<char> text(raw.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(copy(raw, text.data()));
    benchmark::ClobberMemory();
  }
  count_bytes(state, raw.size());
}
BENCHMARK(CopyDosText<belz::files::copy_text>)->Name("CopyDosText");
BENCHMARK(CopyDosText<belz::files::copy_text_portable>)->Name("CopyDosTextPortable");

// The reader's look for a carriage return or Ctrl-Z over a block with none,
// as every block of an encrypted file is.
void FindTextControl(benchmark::State& state) {
  const std::string pairs = sample_pairs();
  for (auto _ : state) {
    benchmark::DoNotOptimize(belz::files::find_text_control(pairs));
  }
  count_bytes(state, pairs.size());
}
BENCHMARK(FindTextControl);

}  // namespace
