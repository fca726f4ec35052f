#include "cli/recover_doubt.h"

#include <sys/stat.h>

#include <cstdio>

#include "engine/stream.h"
#include "files/reader.h"

namespace belz::cli {

std::vector<Candidate> ranking_of_file(const std::string& path) {
  struct stat input {};
  if (path == "-" || ::stat(path.c_str(), &input) != 0 || !S_ISREG(input.st_mode)) return {};
  auto reader = files::TextReader::open(path, nullptr);
  if (!reader) return {};
  std::vector<char> sample(kRecoverSample);
  sample.resize(reader->read(sample) & ~std::size_t{1});
  if (reader->failed() || sample.empty() || !engine::markers_valid(sample)) return {};
  return rank_combined_keys(sample);
}

std::string key_words(unsigned char key) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02x", key);
  const std::string hint = key_hint(key);
  return hint.empty() ? hex : std::string(hex) + " " + hint;
}

Doubt doubt_of(const std::vector<Candidate>& ranked, unsigned char key) {
  if (ranked.empty() || (ranked.front().key == key && clearly_ahead(ranked))) return {};
  const Candidate& first = ranked.front();
  char lead[32];
  std::snprintf(lead, sizeof lead, "%.1f bits ahead", first.lead);
  if (first.key == key) {
    return {"recover is unsure of the keys given, " + key_words(key) + ", its first, " + lead};
  }
  const bool sure = clearly_ahead(ranked);
  return {"recover finds " + key_words(first.key) + " first, " + lead + (sure ? "" : ", unsure") +
              ", not " + key_words(key) + " as the keys given make",
          sure};
}

}  // namespace belz::cli
