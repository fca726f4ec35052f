// The listing's file search: the wildcard matcher at its worst (many `*`
// against a long name that almost matches) beside an ordinary pattern, and
// a search over a folder of many files.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "listing/file_search.h"

namespace {

void BM_MatchOrdinary(benchmark::State& state) {
  const std::string name = "report-2024-final.txt";
  for (auto _ : state) benchmark::DoNotOptimize(belz::listing::matches_pattern("*.txt", name));
}
BENCHMARK(BM_MatchOrdinary);

// 79 characters of pattern, as long as the listing takes, against a 255-byte
// name: the backtracking stays bounded by the pattern times the name.
void BM_MatchManyStars(benchmark::State& state) {
  std::string pattern;
  while (pattern.size() < 77) pattern += "*a";
  pattern += "*b";
  const std::string name(255, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(belz::listing::matches_pattern(pattern, name));
}
BENCHMARK(BM_MatchManyStars);

class Folder {
 public:
  explicit Folder(int files) {
    std::string pattern = (std::filesystem::temp_directory_path() / "belz-bench-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    for (int i = 0; i < files; ++i) std::ofstream(path_ / ("file" + std::to_string(i) + ".txt"));
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string pattern(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void BM_SearchFolder(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  const std::string pattern = folder.pattern("*.*");
  for (auto _ : state) {
    belz::listing::FileSearch ffblk;
    int found = 0;
    for (int last = ffblk.find_first(pattern); last == 0; last = ffblk.find_next()) ++found;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SearchFolder)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
