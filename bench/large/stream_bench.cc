// The block loops of Large File Encryption and Decryption over a 64 KiB
// block, in each instruction set (plain, sse2, avx2, avx512; a set the processor
// lacks is skipped), beside memcpy of the same block and the plain byte
// loops they replace (this file is built without the vectoriser, so the
// byte loops stay byte loops). Figures are GB/s of each loop's input.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/large_stream.h"
#include "engine/stream.h"
#include "files/text_scan.h"
#include "simd/simd.h"

namespace {

using belz::engine::kLargeBlock;
using belz::simd::Simd;

// Lines of one to twelve words of one to nine letters, as large_files.sh
// makes them: lines of even length would let a branch on where the line
// ends stand be learnt, which real text does not.
std::string sample_text(std::size_t size = kLargeBlock) {
  std::uint32_t state = 7;
  auto next = [&state](std::uint32_t below) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % below;
  };
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "Line " + std::to_string(line) + ":";
    for (std::uint32_t words = next(12) + 1; words > 0; --words) {
      text += ' ';
      text.append(next(9) + 1, static_cast<char>('a' + next(26)));
    }
    text += '\n';
  }
  text.resize(size);
  return text;
}

// The text loops take a different block each time, of this many: one block
// over and over would let the branch predictor learn where its lines end.
constexpr std::size_t kBlocks = 64;

std::span<const char> block_of(const std::string& blocks, std::size_t n) {
  return std::span<const char>(blocks).subspan((n % kBlocks) * kLargeBlock, kLargeBlock);
}

std::string sample_pairs() {
  const std::string text = sample_text();
  std::string pairs(2 * text.size(), '\0');
  belz::engine::encrypt_pairs(text, 'k', pairs.data());
  return pairs;
}

// The same text with DOS line ends, as read from a file.
std::string sample_dos_text(std::size_t size = kLargeBlock) {
  std::string dos;
  for (char c : sample_text(size)) {
    if (c == '\n') dos += '\r';
    dos += c;
  }
  dos.resize(size);
  return dos;
}

void count_bytes(benchmark::State& state, std::size_t per_iteration) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(per_iteration));
}

// False, with the benchmark skipped, where the processor lacks the set.
bool runs_here(benchmark::State& state, Simd simd) {
  const auto here = belz::simd::simd_here();
  if (std::find(here.begin(), here.end(), simd) != here.end()) return true;
  state.SkipWithError("not on this processor");
  return false;
}

// Through a pointer the compiler cannot see through, so that the C
// library's memcpy runs rather than an inlined copy of a known size.
void* (*volatile copy_bytes)(void*, const void*, std::size_t) = std::memcpy;

void Memcpy(benchmark::State& state, std::size_t size) {
  const std::string from(size, 'x');
  std::vector<char> to(size);
  for (auto _ : state) {
    copy_bytes(to.data(), from.data(), size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  count_bytes(state, size);
}
BENCHMARK_CAPTURE(Memcpy, block, kLargeBlock);
BENCHMARK_CAPTURE(Memcpy, pairs_of_a_block, 2 * kLargeBlock);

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

void EncryptPairs(benchmark::State& state, Simd simd) {
  if (!runs_here(state, simd)) return;
  const std::string text = sample_text();
  std::vector<char> pairs(2 * text.size());
  for (auto _ : state) {
    belz::engine::encrypt_pairs(text, 'k', pairs.data(), simd);
    benchmark::DoNotOptimize(pairs.data());
    benchmark::ClobberMemory();
  }
  count_bytes(state, text.size());
}

// Large File Encryption's one pass over each block of raw text as read:
// carriage returns dropped, pairs made.
void encrypt_blocks_of(benchmark::State& state, Simd simd, const std::string& raw) {
  std::vector<char> pairs(2 * kLargeBlock);
  std::size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        belz::engine::encrypt_text(block_of(raw, n++), 'k', pairs.data(), simd));
    benchmark::ClobberMemory();
  }
  count_bytes(state, kLargeBlock);
}

void EncryptDosText(benchmark::State& state, Simd simd) {
  if (runs_here(state, simd))
    encrypt_blocks_of(state, simd, sample_dos_text(kBlocks * kLargeBlock));
}

void EncryptUnixText(benchmark::State& state, Simd simd) {
  if (runs_here(state, simd)) encrypt_blocks_of(state, simd, sample_text(kBlocks * kLargeBlock));
}

void MarkersValid(benchmark::State& state, Simd simd) {
  if (!runs_here(state, simd)) return;
  const std::string pairs = sample_pairs();
  for (auto _ : state) benchmark::DoNotOptimize(belz::engine::markers_valid(pairs, simd));
  count_bytes(state, pairs.size());
}

// Large File Decryption's check of a block as read.
void CheckPairs(benchmark::State& state, Simd simd) {
  if (!runs_here(state, simd)) return;
  const std::string pairs = sample_pairs();
  for (auto _ : state) benchmark::DoNotOptimize(belz::engine::check_pairs(pairs, simd));
  count_bytes(state, pairs.size());
}

void DecryptPairs(benchmark::State& state, Simd simd) {
  if (!runs_here(state, simd)) return;
  const std::string pairs = sample_pairs();
  std::vector<char> text(pairs.size() / 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(belz::engine::decrypt_pairs(pairs, 'k', text.data(), simd));
    benchmark::ClobberMemory();
  }
  count_bytes(state, pairs.size());
}

void ExpandLineEnds(benchmark::State& state, Simd simd) {
  if (!runs_here(state, simd)) return;
  const std::string text = sample_text(kBlocks * kLargeBlock);
  std::vector<char> lines(2 * kLargeBlock);
  std::size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        belz::engine::expand_line_ends(block_of(text, n++), lines.data(), simd));
    benchmark::ClobberMemory();
  }
  count_bytes(state, kLargeBlock);
}

// Large File Decryption's one pass over each block of pairs: the
// characters restored and written with their line ends. Figures are of the
// pairs taken.
void DecryptLines(benchmark::State& state, Simd simd) {
  if (!runs_here(state, simd)) return;
  const std::string text = sample_text(kBlocks * kLargeBlock / 2);
  std::string pairs(2 * text.size(), '\0');
  belz::engine::encrypt_pairs(text, 'k', pairs.data());
  std::vector<char> lines(kLargeBlock);
  std::size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        belz::engine::decrypt_lines(block_of(pairs, n++), 'k', lines.data(), simd));
    benchmark::ClobberMemory();
  }
  count_bytes(state, kLargeBlock);
}

// The reader's carriage-return drop over a block of DOS text.
void CopyDosText(benchmark::State& state, Simd simd) {
  if (!runs_here(state, simd)) return;
  const std::string raw = sample_dos_text(kBlocks * kLargeBlock);
  std::vector<char> text(kLargeBlock);
  std::size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(belz::files::copy_text(block_of(raw, n++), text.data(), simd));
    benchmark::ClobberMemory();
  }
  count_bytes(state, kLargeBlock);
}

// The reader's look for a carriage return or Ctrl-Z over a block with none,
// as every block of an encrypted file is.
void FindTextControl(benchmark::State& state, Simd simd) {
  if (!runs_here(state, simd)) return;
  const std::string pairs = sample_pairs();
  for (auto _ : state) {
    benchmark::DoNotOptimize(belz::files::find_text_control(pairs, simd));
  }
  count_bytes(state, pairs.size());
}

// The command line's look for a Ctrl-Z or a carriage return without its
// line feed, over blocks of DOS text and of Unix text: blocks that hold
// neither, as the text it takes does.
void find_text_change_over(benchmark::State& state, Simd simd, const std::string& raw) {
  if (!runs_here(state, simd)) return;
  std::size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(belz::files::find_text_change(block_of(raw, n++), simd));
  }
  count_bytes(state, kLargeBlock);
}

void FindTextChangeDos(benchmark::State& state, Simd simd) {
  std::string raw = sample_dos_text(kBlocks * kLargeBlock);
  if (raw.back() == '\r') raw.back() = ' ';
  find_text_change_over(state, simd, raw);
}

void FindTextChangeUnix(benchmark::State& state, Simd simd) {
  find_text_change_over(state, simd, sample_text(kBlocks * kLargeBlock));
}

#define BELZ_ON_EACH_SET(loop)                 \
  BENCHMARK_CAPTURE(loop, plain, Simd::plain); \
  BENCHMARK_CAPTURE(loop, sse2, Simd::sse2);   \
  BENCHMARK_CAPTURE(loop, avx2, Simd::avx2);   \
  BENCHMARK_CAPTURE(loop, avx512, Simd::avx512)

BELZ_ON_EACH_SET(EncryptPairs);
BELZ_ON_EACH_SET(EncryptDosText);
BELZ_ON_EACH_SET(EncryptUnixText);
BELZ_ON_EACH_SET(MarkersValid);
BELZ_ON_EACH_SET(CheckPairs);
BELZ_ON_EACH_SET(DecryptPairs);
BELZ_ON_EACH_SET(ExpandLineEnds);
BELZ_ON_EACH_SET(DecryptLines);
BELZ_ON_EACH_SET(CopyDosText);
BELZ_ON_EACH_SET(FindTextControl);
BELZ_ON_EACH_SET(FindTextChangeDos);
BELZ_ON_EACH_SET(FindTextChangeUnix);

}  // namespace
