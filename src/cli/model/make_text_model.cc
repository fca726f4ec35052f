// Builds the tables recover scores text with from the texts in this folder,
// at build time: make_text_model OUT.inc TEXT...
//
// The texts are code page 437 as a DOS program kept it. Three tables come
// out, each of natural logarithms:
// - kPairScore[256 * a + b]: the likelihood of byte b after byte a. Counts
//   are smoothed towards b's likelihood after any byte of a's kind, and that
//   towards b's likelihood anywhere, so that a pair the texts lack is
//   unlikely but not ruled out; control characters stay all but ruled out.
// - kRunPairScore[256 * a + b]: the same after two bytes a: inside a run
//   of one byte, where a blank is as likely to go on as a line drawn in
//   box characters, though blanks are not often doubled elsewhere. Smoothed
//   towards kPairScore; a run of blanks, of a rule's signs or of box lines
//   goes on with one likelihood for them all (rules_or_indents).
// - kLineGap[bucket]: the likelihood of a line of a length in the bucket,
//   and
//   kLineTail[bucket] that a line is at least that long (for the runs cut
//   by the start and end of a sample).
// - kWordGap[bucket], kWordTail[bucket]: the same for the runs between
//   blanks, blanks in a row taken as one.
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/model/text_kinds.h"

namespace {

using belz::cli::model::gap_bucket;
using belz::cli::model::kGapBuckets;
using belz::cli::model::kind_of;
using belz::cli::model::kKinds;

constexpr unsigned char kLineFeed = '\n';
constexpr unsigned char kCarriageReturn = '\r';
constexpr unsigned char kBlank = ' ';
// Texts may have come with carriage returns: the counts take each text a
// tenth as often in that form too.
constexpr double kCrLfWeight = 0.1;
// Nor do the texts hold tabs, which real files indent with and split
// columns by: each text counts half as often with each step of its indents
// (up to four blanks) and the blanks that align its columns (two or more in
// a row inside a line) each made one tab.
constexpr double kTabWeight = 0.5;
constexpr std::size_t kIndentStep = 4;

// Bytes no text holds but by accident: the control characters but tab, line
// feed, form feed and carriage return, and the delete.
bool is_stray_control(unsigned c) {
  return (c < 32 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || c == 127;
}

// What any byte is likely to be before the texts are counted.
double prior_of(unsigned c) {
  if (is_stray_control(c)) return 1e-7;
  if (c >= 128) return 1.0 / 512;
  return 1.0 / 128;
}

struct Counts {
  std::array<double, 256> single{};
  std::array<std::array<double, 256>, 256> pair{};
  std::array<std::array<double, 256>, 256> run_pair{};  // after two of a
  std::array<double, kGapBuckets> line_gap{};
  std::array<double, kGapBuckets> word_gap{};
};

void count_gaps(const std::string& text, unsigned char at, bool with_empty,
                std::array<double, kGapBuckets>& gaps) {
  std::size_t last = 0;
  bool seen = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) != at) continue;
    if (seen && (with_empty || i - last > 1)) gaps[gap_bucket(i - last - 1)] += 1;
    last = i;
    seen = true;
  }
}

void count_pairs(const std::string& text, double weight, Counts& counts) {
  unsigned before = kLineFeed;
  bool in_run = false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    counts.single[c] += weight;
    (in_run ? counts.run_pair : counts.pair)[before][c] += weight;
    in_run = c == before;
    before = c;
  }
}

// The text with tabs where a program that writes tabs would put them.
std::string tabbed(const std::string& text) {
  std::string out;
  bool line_start = true;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t blanks = 0;
    while (i + blanks < text.size() && text[i + blanks] == kBlank) ++blanks;
    const bool ends_line = i + blanks >= text.size() || text[i + blanks] == kLineFeed;
    if (blanks >= 2 && line_start && !ends_line) {
      out.append((blanks + kIndentStep - 1) / kIndentStep, '\t');
    } else if (blanks >= 2 && !line_start && !ends_line) {
      out += '\t';
    } else {
      out.append(blanks, static_cast<char>(kBlank));
    }
    i += blanks;
    if (i >= text.size()) break;
    line_start = text[i] == kLineFeed;
    out += text[i++];
  }
  return out;
}

void count_text(const std::string& text, Counts& counts) {
  count_pairs(text, 1, counts);
  count_pairs(tabbed(text), kTabWeight, counts);
  std::string dos;
  for (char c : text) {
    if (c == kLineFeed) dos += static_cast<char>(kCarriageReturn);
    dos += c;
  }
  count_pairs(dos, kCrLfWeight, counts);
  count_gaps(text, kLineFeed, true, counts.line_gap);
  count_gaps(text, kBlank, false, counts.word_gap);
}

std::array<double, 256> single_likelihoods(const Counts& counts) {
  constexpr double kPriorWeight = 200;
  double total = 0;
  double prior_total = 0;
  for (unsigned c = 0; c < 256; ++c) {
    total += counts.single[c];
    prior_total += prior_of(c);
  }
  std::array<double, 256> p{};
  for (unsigned c = 0; c < 256; ++c) {
    p[c] = (counts.single[c] + kPriorWeight * prior_of(c) / prior_total) / (total + kPriorWeight);
  }
  return p;
}

std::vector<double> pair_scores(const Counts& counts) {
  constexpr double kKindWeight = 40;
  constexpr double kByteWeight = 4;
  const std::array<double, 256> single = single_likelihoods(counts);
  std::array<std::array<double, 256>, kKinds> after_kind{};
  std::array<double, kKinds> kind_total{};
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      after_kind[kind_of(a)][b] += counts.pair[a][b];
      kind_total[kind_of(a)] += counts.pair[a][b];
    }
  }
  std::vector<double> scores(256 * 256);
  for (unsigned a = 0; a < 256; ++a) {
    const unsigned kind = kind_of(a);
    double from_a = 0;
    for (unsigned b = 0; b < 256; ++b) from_a += counts.pair[a][b];
    for (unsigned b = 0; b < 256; ++b) {
      const double by_kind =
          (after_kind[kind][b] + kKindWeight * single[b]) / (kind_total[kind] + kKindWeight);
      const double p = (counts.pair[a][b] + kByteWeight * by_kind) / (from_a + kByteWeight);
      scores[256 * a + b] = std::log(p);
    }
  }
  return scores;
}

// The bytes a run of which is an indent or a rule, in ASCII signs or in
// code page 437's lines, blocks and shades: how likely such a run goes on
// is taken as one for them all, so that its length is no evidence for a
// key that makes blanks of a rule's signs, or one rule of another.
bool rules_or_indents(unsigned c) {
  const bool signs = c == ' ' || c == '-' || c == '=' || c == '~' || c == '*' || c == '#' ||
                     c == '_' || c == '+' || c == '.';
  const bool lines =
      c == 0xC4 || c == 0xCD || (c >= 0xB0 && c <= 0xB2) || c == 0xDB || c == 0xDC || c == 0xDF;
  return signs || lines;
}

std::vector<double> run_pair_scores(const Counts& counts, const std::vector<double>& pairs) {
  constexpr double kPairWeight = 4;
  std::vector<double> scores(256 * 256);
  double goes_on = 0;
  double all_runs = 0;
  for (unsigned a = 0; a < 256; ++a) {
    if (!rules_or_indents(a)) continue;
    for (unsigned b = 0; b < 256; ++b) all_runs += counts.run_pair[a][b];
    goes_on += counts.run_pair[a][a];
  }
  for (unsigned a = 0; a < 256; ++a) {
    double from_a = 0;
    for (unsigned b = 0; b < 256; ++b) from_a += counts.run_pair[a][b];
    std::vector<double> p(256);
    for (unsigned b = 0; b < 256; ++b) {
      p[b] = (counts.run_pair[a][b] + kPairWeight * std::exp(pairs[256 * a + b])) /
             (from_a + kPairWeight);
    }
    if (rules_or_indents(a)) {
      const double pooled = goes_on / all_runs;
      for (unsigned b = 0; b < 256; ++b) p[b] *= b == a ? pooled / p[a] : (1 - pooled) / (1 - p[a]);
    }
    for (unsigned b = 0; b < 256; ++b) scores[256 * a + b] = std::log(p[b]);
  }
  return scores;
}

// A length's likelihood: the counts spread over the lengths near them (the
// texts have a few hundred lines, not every length), mixed with a broad
// prior of short runs likelier than long ones.
std::array<double, kGapBuckets> gap_likelihoods(const std::array<double, kGapBuckets>& counts) {
  constexpr int kSpread = 3;
  constexpr int kBuckets = static_cast<int>(kGapBuckets);
  constexpr double kPriorShare = 0.1;
  std::array<double, kGapBuckets> spread{};
  double total = 0;
  for (int b = 0; b < kBuckets; ++b) {
    for (int d = -kSpread; d <= kSpread; ++d) {
      const int to = b + d;
      if (to < 0 || to >= kBuckets) continue;
      const double share = (kSpread + 1 - std::abs(d)) * counts[static_cast<std::size_t>(b)];
      spread[static_cast<std::size_t>(to)] += share;
      total += share;
    }
  }
  std::array<double, kGapBuckets> prior{};
  double prior_total = 0;
  for (int b = 0; b < kBuckets; ++b) {
    prior[static_cast<std::size_t>(b)] = 1 / (1 + b / 16.0);
    prior_total += prior[static_cast<std::size_t>(b)];
  }
  std::array<double, kGapBuckets> p{};
  for (std::size_t b = 0; b < p.size(); ++b) {
    p[b] = (1 - kPriorShare) * spread[b] / total + kPriorShare * prior[b] / prior_total;
  }
  return p;
}

void write_table(std::FILE* out, const char* name, const double* values, std::size_t count) {
  std::fprintf(out, "inline constexpr float %s[%zu] = {", name, count);
  for (std::size_t i = 0; i < count; ++i) {
    std::fprintf(out, "%s%#.6gf,", i % 8 == 0 ? "\n    " : " ", values[i]);
  }
  std::fprintf(out, "\n};\n");
}

// The lengths each bucket holds (the last one standing for those up to
// 4 KiB).
std::array<double, kGapBuckets> bucket_widths() {
  std::array<double, kGapBuckets> widths{};
  for (std::size_t length = 0; length < 4096; ++length) widths[gap_bucket(length)] += 1;
  return widths;
}

void write_gaps(std::FILE* out, const char* gap_name, const char* tail_name,
                const std::array<double, kGapBuckets>& counts) {
  const std::array<double, kGapBuckets> p = gap_likelihoods(counts);
  const std::array<double, kGapBuckets> widths = bucket_widths();
  std::array<double, kGapBuckets> gap{};
  std::array<double, kGapBuckets> tail{};
  double at_least = 0;
  for (std::size_t b = kGapBuckets; b-- > 0;) {
    at_least += p[b];
    gap[b] = std::log(p[b] / widths[b]);
    tail[b] = std::log(at_least);
  }
  write_table(out, gap_name, gap.data(), gap.size());
  write_table(out, tail_name, tail.data(), tail.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_text_model OUT.inc TEXT...\n");
    return 2;
  }
  static Counts counts;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "make_text_model: cannot read %s\n", argv[i]);
      return 1;
    }
    count_text(std::string(std::istreambuf_iterator<char>(in), {}), counts);
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "make_text_model: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out, "// Made by make_text_model from the texts in src/cli/model.\n");
  const std::vector<double> pairs = pair_scores(counts);
  write_table(out, "kPairScore", pairs.data(), pairs.size());
  const std::vector<double> run_pairs = run_pair_scores(counts, pairs);
  write_table(out, "kRunPairScore", run_pairs.data(), run_pairs.size());
  write_gaps(out, "kLineGap", "kLineTail", counts.line_gap);
  write_gaps(out, "kWordGap", "kWordTail", counts.word_gap);
  return std::fclose(out) == 0 ? 0 : 1;
}
