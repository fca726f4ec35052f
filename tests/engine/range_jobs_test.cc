// The jobs over ranges give what the jobs of one thread give, byte for
// byte and fact for fact (characters, the bad pair, a refusal), over files
// whose carriage returns, line feeds, Ctrl-Z and bad markers stand at the
// edges of the ranges, with helpers, without, and when the system gives no
// thread or only some.
#include "engine/range_jobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/text_scan.h"
#include "support/test_support.h"
#include "threads/threads.h"

namespace belz::engine {
namespace {

using belz::testing::TempDir;
using belz::testing::write_bytes;

constexpr std::size_t kRange = 4096;
constexpr unsigned char kKey = 'k';

// What a job gave, all blocks together.
struct JobRun {
  std::string output;
  std::string first_shown;
  std::uint64_t characters = 0;
  bool not_encrypted = false;
  std::uint64_t bad_pair = 0;
  std::uint64_t bad_byte = 0;
  std::optional<std::uint64_t> ctrl_z_at;
  bool refused = false;
  bool read_failed = false;
  std::uint64_t bytes_read = 0;  // of a Ctrl-Z's block, as far as the job read in
  // A run that ends at a fault commits nothing: what it wrote before it
  // depends on the blocks it read in, and only the fault must be the same.
  bool operator==(const JobRun& other) const {
    const bool faulted = not_encrypted || refused || read_failed;
    if (faulted || other.not_encrypted || other.refused || other.read_failed) {
      return not_encrypted == other.not_encrypted && bad_pair == other.bad_pair &&
             bad_byte == other.bad_byte && refused == other.refused &&
             read_failed == other.read_failed;
    }
    return output == other.output &&
           first_shown.substr(0, 100) == other.first_shown.substr(0, 100) &&
           characters == other.characters && ctrl_z_at == other.ctrl_z_at;
  }
};

void PrintTo(const JobRun& r, std::ostream* os) {
  *os << r.output.size() << " bytes out, " << r.characters << " characters, bad " << r.not_encrypted
      << " at " << r.bad_pair << " (byte " << r.bad_byte << "), Ctrl-Z at "
      << r.ctrl_z_at.value_or(0) << ", refused " << r.refused << ", read " << r.bytes_read;
}

JobRun run_of(BlockJob& job) {
  JobRun run;
  bool first = true;
  while (job.next_block()) {
    run.output += job.output();
    if (first) run.first_shown = job.shown();
    first = false;
  }
  run.characters = job.characters();
  run.not_encrypted = job.not_encrypted();
  run.bad_pair = job.not_encrypted() ? job.bad_pair() : 0;
  run.bad_byte = job.not_encrypted() ? job.bad_byte() : 0;
  run.ctrl_z_at = job.ctrl_z_at();
  run.refused = job.refused();
  run.read_failed = job.read_failed();
  run.bytes_read = job.bytes_read();
  return run;
}

// A stage that only checks: it refuses a block holding a "!", and keeps
// what it was told, so that the test sees it was told every byte in order
// with the place of its first text change.
class CheckingStage final : public InputStage {
 public:
  std::optional<std::string_view> form(std::string_view raw, std::size_t change) override {
    seen += raw;
    if (change != files::TextReader::kNotLooked && change != files::find_text_change(raw)) {
      wrong_change = true;
    }
    if (raw.find('!') != std::string_view::npos) return std::nullopt;
    return raw;
  }
  bool finish() override {
    finished = true;
    return true;
  }
  bool passes_text_as_is() const override { return true; }
  std::string seen;
  bool wrong_change = false;
  bool finished = false;
};

// How the ranges are run.
struct Plan {
  const char* name;
  unsigned helpers;
  int threads_given;  // -1: every one asked for
};

const Plan kPlans[] = {
    {"OnTheCallersThread", 0, -1},       {"OnThreeHelpers", 3, -1},
    {"OnTwoHelpersOfAnOddRange", 2, -1}, {"NoThreadGiven", 3, 0},
    {"OnlyOneThreadGiven", 3, 1},
};

RangePlan plan_of(const Plan& p, int* given) {
  RangePlan plan;
  plan.helpers = p.helpers;
  plan.range_size = p.helpers == 2 ? kRange + 2 : kRange;
  plan.start = [p, given](std::function<void()> work) {
    if (p.threads_given >= 0 && (*given)++ >= p.threads_given) return std::thread();
    return start_range_helper(std::move(work));
  };
  return plan;
}

// Bytes over several ranges with the given bytes put at offsets.
std::string file_with(const std::string& fill, std::vector<std::pair<std::size_t, std::string>> at,
                      std::size_t size = 24 * kRange + 100) {
  std::string bytes;
  while (bytes.size() < size) bytes += fill;
  bytes.resize(size);
  for (const auto& [offset, put] : at) bytes.replace(offset, put.size(), put);
  return bytes;
}

std::string pairs_of(const std::string& text) {
  std::string pairs;
  for (char c : text) {
    auto x = static_cast<unsigned char>(static_cast<unsigned char>(c) ^ kKey);
    const bool low = static_cast<signed char>(x) < 32;
    pairs.push_back(static_cast<char>(low ? x ^ 0x64 : x));
    pairs.push_back(low ? 'd' : '0');
  }
  return pairs;
}

struct TextCase {
  const char* name;
  std::string bytes;
};

const std::string kDos = "a line of DOS text\r\n";

std::vector<TextCase> texts() {
  const std::size_t edge = 5 * kRange;
  return {
      {"DosLines", file_with(kDos, {})},
      {"CrLfAcrossAnEdge", file_with(kDos, {{edge - 1, "\r\n"}})},
      {"LoneReturnLastOfARange", file_with(kDos, {{edge - 1, "\rx"}})},
      {"LoneReturnFirstOfARange", file_with(kDos, {{edge, "\rx"}})},
      {"ReturnsAlone", file_with("\r", {})},
      {"CtrlZLastOfARange", file_with(kDos, {{edge - 1, "\x1a"}})},
      {"CtrlZFirstOfARange", file_with(kDos, {{edge, "\x1a"}})},
      {"CtrlZInTheLastByte", file_with(kDos, {{24 * kRange + 99, "\x1a"}})},
      {"ARefusedBlockAtAnEdge", file_with(kDos, {{edge, "!"}})},
      {"ExactlyRanges", file_with(kDos, {}, 24 * kRange)},
      {"EveryByte", file_with(std::string("\x01\x7f\x80\xff\r\n\x1a ", 8), {})},
  };
}

class RangeJobs : public ::testing::TestWithParam<Plan> {
 protected:
  files::TextReader open(const std::string& bytes) {
    write_bytes(dir_ / "in", bytes);
    auto reader = files::TextReader::open(dir_ / "in");
    EXPECT_TRUE(reader);
    EXPECT_GE(reader->range_descriptor(), 0);
    return std::move(*reader);
  }
  JobRun ranges(const std::string& bytes, RangeWork work, LineEnds ends = LineEnds::dos,
                InputStage* stage = nullptr) {
    files::TextReader reader = open(bytes);
    int given = 0;
    RangeJob job(reader, work, kKey, ends, stage, plan_of(GetParam(), &given));
    return run_of(job);
  }
  TempDir dir_;
};

TEST_P(RangeJobs, EncryptAsOneThreadDoes) {
  for (const TextCase& c : texts()) {
    SCOPED_TRACE(c.name);
    files::TextReader one = open(c.bytes);
    EncryptJob expected(one, kKey);
    EXPECT_EQ(ranges(c.bytes, RangeWork::encrypt), run_of(expected));
  }
}

TEST_P(RangeJobs, TellAStageThatChecksEveryByteInOrder) {
  for (const TextCase& c : texts()) {
    SCOPED_TRACE(c.name);
    CheckingStage one_stage;
    files::TextReader one = open(c.bytes);
    EncryptJob expected(one, kKey, &one_stage);
    const JobRun one_run = run_of(expected);
    CheckingStage stage;
    EXPECT_EQ(ranges(c.bytes, RangeWork::encrypt, LineEnds::dos, &stage), one_run);
    // What comes after a Ctrl-Z, to the end of the block it stands in, is
    // told or not as the blocks fall.
    const std::size_t ctrl_z = c.bytes.find('\x1a');
    const std::size_t told = ctrl_z == std::string::npos ? c.bytes.size() : ctrl_z + 1;
    if (!one_run.refused) {
      EXPECT_TRUE(stage.seen.substr(0, told) == c.bytes.substr(0, told));
      EXPECT_TRUE(one_stage.seen.substr(0, told) == c.bytes.substr(0, told));
    }
    EXPECT_FALSE(stage.wrong_change);
    EXPECT_EQ(stage.finished, one_stage.finished);
  }
}

// The pairs of each text, and the pairs with a carriage return, a Ctrl-Z
// or a bad marker put at a range's edges.
std::vector<TextCase> encrypted() {
  const std::string pairs = pairs_of(file_with(kDos, {}, 12 * kRange + 50));
  auto with = [&](std::size_t at, const std::string& put) {
    std::string bytes = pairs;
    bytes.replace(at, put.size(), put);
    return bytes;
  };
  auto inserted = [&](std::size_t at, const std::string& put) {
    std::string bytes = pairs;
    bytes.insert(at, put);
    return bytes;
  };
  const std::size_t edge = 7 * kRange;
  return {
      {"Pairs", pairs},
      {"OddLastByte", pairs + "0"},
      {"BadMarkerLastOfARange", with(edge - 1, "#")},
      {"BadMarkerFirstPairOfARange", with(edge + 1, "#")},
      {"BadMarkerInTheLastPair", with(pairs.size() - 1, "#")},
      {"ReturnAddedAtAnEdge", inserted(edge, "\r")},
      {"ReturnAddedBeforeAnEdge", inserted(edge - 1, "\r")},
      {"CtrlZAtAnEdge", with(edge, "\x1a")},
      {"CtrlZBeforeAnEdge", with(edge - 1, "\x1a")},
      {"LineEndAddedAtTheEnd", pairs + "\r\n"},
  };
}

TEST_P(RangeJobs, DecryptAsOneThreadDoes) {
  for (const LineEnds ends : {LineEnds::dos, LineEnds::line_feed}) {
    for (const TextCase& c : encrypted()) {
      SCOPED_TRACE(c.name);
      files::TextReader one = open(c.bytes);
      DecryptJob expected(one, kKey, ends);
      EXPECT_EQ(ranges(c.bytes, RangeWork::decrypt, ends), run_of(expected));
    }
  }
}

TEST_P(RangeJobs, CheckAsOneThreadDoes) {
  for (const TextCase& c : encrypted()) {
    SCOPED_TRACE(c.name);
    files::TextReader one = open(c.bytes);
    CheckJob expected(one);
    EXPECT_EQ(ranges(c.bytes, RangeWork::check), run_of(expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Plans, RangeJobs, ::testing::ValuesIn(kPlans),
                         [](const auto& test) { return std::string(test.param.name); });

// A reader that has read its file, or one of a FIFO or of bytes in memory,
// gives no descriptor to read ranges of, and the job is then the one of one
// thread.
TEST(RangeJob, IsTheOneThreadJobWhereTheReaderGivesNoRanges) {
  TempDir dir;
  const std::string bytes = file_with(kDos, {});
  write_bytes(dir / "in", bytes);
  auto read = files::TextReader::open(dir / "in");
  unsigned char c = 0;
  ASSERT_TRUE(read->next(c));
  EXPECT_LT(read->range_descriptor(), 0);
  RangeJob job(*read, RangeWork::encrypt, kKey, LineEnds::dos, nullptr, RangePlan{.helpers = 2});
  auto fresh = files::TextReader::open(dir / "in");
  ASSERT_TRUE(fresh->next(c));
  EncryptJob expected(*fresh, kKey);
  EXPECT_EQ(run_of(job), run_of(expected));
  files::TextReader memory = files::TextReader::over_bytes(bytes);
  EXPECT_LT(memory.range_descriptor(), 0);
  auto small = files::TextReader::open(dir / "in", nullptr, files::TextReader::Accept::any_file,
                                       files::TextReader::Ahead::never);
  EXPECT_LT(small->range_descriptor(), 0);
}

TEST(RangeJob, UsesTheProcessorsOfTheProcessOnlyForLargeFiles) {
  TempDir dir;
  write_bytes(dir / "small", file_with(kDos, {}));
  EXPECT_FALSE(plan_for(*files::TextReader::open(dir / "small")));
  write_bytes(dir / "large", file_with(kDos, {}, 9 << 20));
  const std::optional<RangePlan> plan = plan_for(*files::TextReader::open(dir / "large"));
  ASSERT_TRUE(plan);
  const unsigned processors = threads::usable_processors();
  EXPECT_EQ(plan->helpers, std::min(processors - 1, 4u));
}

}  // namespace
}  // namespace belz::engine
