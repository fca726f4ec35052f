/*
 * Runs carry_out on real files and checks where the output goes and when it becomes visible. A run
 * starts with an encrypted file in a temporary directory; open_encrypted gives its reader,
 * decrypt_job turns that into a job, and a RunPlan joins the job to a RunOutput. Options such as a
 * stage, hold or callbacks are set on the plan before carry_out, whose RunResult is then compared
 * with what is on disk. Reader, job and stage are locals that outlive the call.
 */
#include "engine/run_plan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/range_jobs.h"
#include "support/test_support.h"

namespace belz::engine {
namespace {

using belz::testing::read_bytes;
using belz::testing::TempDir;
using belz::testing::write_bytes;

// Pairs of several blocks with the marker at `bad` (from the end) made bad,
// or none.
std::string pairs_of(std::size_t size, std::optional<std::size_t> bad = std::nullopt) {
  // Whole groups of 12 bytes are added, so the result can be longer than `size`: 100 gives 108.
  // Callers that need the length take it from the string.
  std::string pairs;
  while (pairs.size() < size) pairs += "a0b0c0d0e0\n0";
  // Markers stand at odd offsets and the length is even, so `bad` must be odd, and at least 1, to
  // hit one; 1 is the last byte.
  if (bad) pairs[pairs.size() - *bad] = '#';
  return pairs;
}

// Every byte it is given upper-cased, and what it did told.
class Shouting final : public OutputStage {
 public:
  bool write(std::string_view bytes) override {
    // The view is only read, so the bytes are formed in a copy, whose storage is used again by the
    // next write.
    formed_.assign(bytes);
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : formed_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return next().write(formed_);
  }
  files::Status commit() override {
    committed_ = true;
    return OutputStage::commit();
  }
  bool committed_ = false;

 private:
  std::string formed_;
};

class RunPlanTest : public ::testing::Test {
 protected:
  TempDir dir_;
  NoProgress quiet_;
};

TEST_F(RunPlanTest, TheStageFormsWhatReachesTheOutputAndIsCommittedWithIt) {
  write_bytes(dir_ / "in.enc", pairs_of(3 * kLargeBlock));
  std::string plain;
  // The run without a stage comes first, because its output is what the staged run is compared
  // with.
  for (bool staged : {false, true}) {
    auto reader = open_encrypted(dir_ / "in.enc");
    ASSERT_TRUE(reader);
    const std::unique_ptr<BlockJob> job = decrypt_job(*reader, '@', LineEnds::line_feed);
    RunPlan plan(*job, dir_ / "in.enc", RunOutput::file(dir_ / "out"), quiet_);
    Shouting stage;
    if (staged) plan.stage = &stage;
    const RunResult result = carry_out(plan);
    ASSERT_EQ(result.outcome, StreamOutcome::done);
    EXPECT_EQ(stage.committed_, staged);
    const std::string out = read_bytes(dir_ / "out");
    EXPECT_EQ(result.bytes_written, out.size());
    // Line feed ends add no carriage returns and upper-casing keeps the length, so characters and
    // bytes agree in both runs.
    EXPECT_EQ(result.characters, out.size());
    if (!staged) {
      plain = out;
      continue;
    }
    for (char& c : plain) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(out == plain);
  }
}

// An output held for a batch is complete but not named until it is
// committed; dropped, it leaves nothing.
TEST_F(RunPlanTest, AHeldOutputIsNamedOnlyWhenCommitted) {
  write_bytes(dir_ / "in.enc", pairs_of(kLargeBlock));
  // Dropping comes before committing: a file left by a commit would fail the check that "out" does
  // not exist yet.
  for (bool commit : {false, true}) {
    auto reader = open_encrypted(dir_ / "in.enc");
    ASSERT_TRUE(reader);
    const std::unique_ptr<BlockJob> job = decrypt_job(*reader, '@');
    RunPlan plan(*job, dir_ / "in.enc", RunOutput::file(dir_ / "out"), quiet_);
    plan.hold = true;
    RunResult result = carry_out(plan);
    ASSERT_EQ(result.outcome, StreamOutcome::done);
    ASSERT_TRUE(result.held);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
    if (commit) {
      EXPECT_TRUE(result.held->commit().is_ok());
    }
    // Letting go of the held output removes it if it was not committed, and leaves the named file
    // alone if it was.
    result.held.reset();
    EXPECT_EQ(std::filesystem::exists(dir_ / "out"), commit);
  }
}

// The whole input is checked first only where the output would keep what
// came before a fault, and then before the output is made at all.
TEST_F(RunPlanTest, TheWholeIsCheckedFirstOnlyWhereTheOutputCannotHoldBack) {
  // The only bad marker is the very last byte, so good blocks come before the fault is met.
  const std::string pairs = pairs_of(3 * kLargeBlock, 1);
  write_bytes(dir_ / "in.enc", pairs);
  const struct {
    const char* to;
    bool checked_first;
  } cases[] = {{"out", false}, {"/dev/null", false}, {"/dev/full", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    auto reader = open_encrypted(dir_ / "in.enc");
    ASSERT_TRUE(reader);
    const std::unique_ptr<BlockJob> job = decrypt_job(*reader, '@');
    const std::string to = c.to[0] == '/' ? std::string(c.to) : dir_ / c.to;
    RunPlan plan(*job, dir_ / "in.enc", RunOutput::file(to), quiet_);
    std::vector<std::string> told;
    const auto whole = markers_checked_whole(dir_ / "in.enc");
    plan.check_whole = [&](StreamProgress& progress) {
      told.push_back("check");
      return whole(progress);
    };
    plan.before_output = [&] { told.push_back("output"); };
    const RunResult result = carry_out(plan);
    EXPECT_EQ(result.outcome, StreamOutcome::not_encrypted);
    EXPECT_EQ(result.bad_byte, pairs.size() - 1);
    // Comparing the whole list shows that one callback ran, once, and the other did not run.
    EXPECT_EQ(told, c.checked_first ? std::vector<std::string>{"check"}
                                    : std::vector<std::string>{"output"});
    // After the fault not even a partial "out" may remain in the directory.
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"in.enc"});
  }
}

TEST_F(RunPlanTest, OnlyTheNullDeviceAmongDescriptorsHoldsBack) {
  EXPECT_TRUE(RunOutput::none().held_back());
  EXPECT_TRUE(RunOutput::file(dir_ / "new").held_back());
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  EXPECT_TRUE(RunOutput::descriptor(null, "null").held_back());
  EXPECT_FALSE(RunOutput::descriptor(pipe_ends[1], "pipe").held_back());
  EXPECT_FALSE(RunOutput::named_descriptor(pipe_ends[1], "/dev/fd/N").held_back());
  ::close(null);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// A descriptor the program opened for itself is close-on-exec: it is not
// one the caller could have named, and nothing is written into it.
TEST_F(RunPlanTest, ANamedDescriptorNotTheCallersIsRefused) {
  write_bytes(dir_ / "in.enc", pairs_of(kLargeBlock));
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  auto reader = open_encrypted(dir_ / "in.enc");
  ASSERT_TRUE(reader);
  const std::unique_ptr<BlockJob> job = decrypt_job(*reader, '@');
  // The write end is open, so EBADF comes from the refusal and not from a closed descriptor;
  // "/dev/fd/9" is just the name to be reported.
  RunPlan plan(*job, dir_ / "in.enc", RunOutput::named_descriptor(pipe_ends[1], "/dev/fd/9"),
               quiet_);
  const RunResult result = carry_out(plan);
  EXPECT_EQ(result.outcome, StreamOutcome::write_failed);
  EXPECT_EQ(result.why.path(), "/dev/fd/9");
  EXPECT_EQ(result.why.errno_value(), EBADF);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

}  // namespace
}  // namespace belz::engine
