// The cipher's passes over a full pair buffer: a run with one key makes four
// passes (two XOR, the marker step and its undoing), one with fifteen keys 32.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/keys.h"
#include "engine/pair_buffer.h"

namespace {

using belz::engine::KeyTable;
using belz::engine::PairBuffer;

KeyTable keys(int count) {
  KeyTable table;
  for (int k = 0; k < count; ++k) {
    table.key[static_cast<std::size_t>(k)][0] = static_cast<unsigned char>('A' + k);
    table.key[static_cast<std::size_t>(k)][1] = 13;
  }
  table.keys = static_cast<std::int16_t>(count);
  return table;
}

std::unique_ptr<PairBuffer> full_buffer() {
  auto buffer = std::make_unique<PairBuffer>();
  for (int i = 0; i < belz::engine::kPairEntries; ++i) {
    belz::engine::take_in_text_char(*buffer, static_cast<unsigned char>(i));
  }
  return buffer;
}

void BM_ForwardAndReverse(benchmark::State& state) {
  auto buffer = full_buffer();
  KeyTable table = keys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    belz::engine::forward_transform(*buffer, table);
    belz::engine::reverse_transform(*buffer, table);
    benchmark::DoNotOptimize(buffer->all_text.data());
  }
  state.SetBytesProcessed(state.iterations() * belz::engine::kPairEntries);
}
BENCHMARK(BM_ForwardAndReverse)->Arg(1)->Arg(15);

void BM_EncryptedBytes(benchmark::State& state) {
  auto buffer = full_buffer();
  for (auto _ : state) benchmark::DoNotOptimize(belz::engine::encrypted_bytes(*buffer));
  state.SetBytesProcessed(state.iterations() * belz::engine::kPairEntries * 2);
}
BENCHMARK(BM_EncryptedBytes);

}  // namespace
