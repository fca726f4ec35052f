// recover's ranking of the 256 combined keys over the most it reads of a
// file, 64 KiB of pairs: on text of each kind the model knows, and on bytes
// at random, where every pair of neighbours is a new one.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cli/recover.h"
#include "engine/stream.h"

namespace {

std::string read_text(const std::string& name) {
  std::ifstream in(std::string(BELZ_CLI_TEXTS) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The texts over and over, as the pairs of 64 KiB of a file.
std::vector<char> sample_of(const std::vector<std::string>& names) {
  std::string text;
  while (text.size() < belz::cli::kRecoverSample / 2) {
    for (const std::string& name : names) text += read_text(name);
  }
  text.resize(belz::cli::kRecoverSample / 2);
  std::vector<char> pairs(belz::cli::kRecoverSample);
  belz::engine::encrypt_pairs(text, 'Q', pairs.data());
  return pairs;
}

void rank(benchmark::State& state, const std::vector<char>& pairs) {
  for (auto _ : state) {
    auto ranked = belz::cli::rank_combined_keys(pairs);
    benchmark::DoNotOptimize(ranked.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pairs.size()));
}

void BM_RankProse(benchmark::State& state) {
  rank(state, sample_of({"harbour.txt", "garden.txt", "prose_fr_de.txt"}));
}
BENCHMARK(BM_RankProse)->Unit(benchmark::kMillisecond);

void BM_RankEveryKind(benchmark::State& state) {
  rank(state, sample_of({"harbour.txt", "capitals_log.txt", "code_tools.txt", "numbers_tables.txt",
                         "forms_screens.txt"}));
}
BENCHMARK(BM_RankEveryKind)->Unit(benchmark::kMillisecond);

void BM_RankRandomBytes(benchmark::State& state) {
  std::mt19937 random(7);
  std::string text(belz::cli::kRecoverSample / 2, '\0');
  for (char& c : text) c = static_cast<char>(random());
  std::vector<char> pairs(belz::cli::kRecoverSample);
  belz::engine::encrypt_pairs(text, 0, pairs.data());
  rank(state, pairs);
}
BENCHMARK(BM_RankRandomBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
