// One writer per target: two runs saving onto one linked target at once
// give one run's whole output, never a mix; a run whose target another
// save holds says so on standard error and waits, and a signal then ends
// it with nothing written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/program_run.h"
#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

namespace fs = std::filesystem;

// Enough output (about 4 MB) that two unlocked copy-overs would overlap.
const std::string kText = [] {
  std::string text;
  for (int line = 0; text.size() < 2'000'000; ++line) {
    text += "Line " + std::to_string(line) + " of the text.\n";
  }
  return text;
}();

std::vector<std::string> encrypt_words(const std::string& key) {
  return {"encrypt", "-q", "-f", "-k", key, "-o", "t", "in.txt"};
}

class OneWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    write_bytes(dir_ / "in.txt", kText);
    for (const char* key : {"A", "B"}) {
      const ProgramResult made = run_program(
          {"encrypt", "-q", "-k", key, "-o", std::string("out") + key, "in.txt"}, "", dir_.path());
      ASSERT_EQ(made.status, 0) << made.err;
      expected_.push_back(read_bytes(dir_ / (std::string("out") + key)));
      fs::remove(dir_ / (std::string("out") + key));
    }
    write_bytes(dir_ / "t", "an earlier file\r\n");
    fs::create_hard_link(dir_ / "t", dir_ / "u");
  }

  TempDir dir_;
  TempDir errs_;  // the runs' standard error
  std::vector<std::string> expected_;
};

TEST_F(OneWriter, TwoSavesOntoALinkedTargetGiveOneWholeResult) {
  constexpr int kRuns = 20;
  for (int run = 0; run < kRuns; ++run) {
    const pid_t a = start_program(dir_.path(), encrypt_words("A"), nullptr, errs_ / "a");
    const pid_t b = start_program(dir_.path(), encrypt_words("B"), nullptr, errs_ / "b");
    const int a_status = program_status(a);
    const int b_status = program_status(b);
    ASSERT_EQ(a_status, 0) << "run " << run << ": " << read_bytes(errs_ / "a");
    ASSERT_EQ(b_status, 0) << "run " << run << ": " << read_bytes(errs_ / "b");
    const std::string now = read_bytes(dir_ / "t");
    ASSERT_TRUE(now == expected_[0] || now == expected_[1])
        << "run " << run << ": " << now.size() << " bytes, a mix";
    ASSERT_EQ(fs::hard_link_count(dir_ / "t"), 2u);
    ASSERT_EQ(dir_.names(), (std::vector<std::string>{"in.txt", "t", "u"}));
  }
}

// What a waiting run does once the other save ends, or a signal comes.
struct WaitEnd {
  const char* name;
  bool released;  // the other save ends; else SIGTERM comes
  int status;
};

void PrintTo(const WaitEnd& end, std::ostream* out) { *out << end.name; }

class WaitingRun : public OneWriter, public ::testing::WithParamInterface<WaitEnd> {};

TEST_P(WaitingRun, SaysSoAndWaitsForTheOtherSave) {
  const int held = ::open((dir_ / "t").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  int err = -1;
  const pid_t run = start_program(dir_.path(), encrypt_words("A"), &err);
  std::string said;
  const std::string waiting = "belzanthor: t: waiting for another save of it to end\n";
  ASSERT_TRUE(eventually_says(err, waiting, &said)) << said;
  if (GetParam().released) {
    ::close(held);
  } else {
    ::kill(run, SIGTERM);
  }
  EXPECT_EQ(program_status(run), GetParam().status);
  ::close(err);
  if (!GetParam().released) ::close(held);
  EXPECT_EQ(read_bytes(dir_ / "t"), GetParam().released ? expected_[0] : "an earlier file\r\n");
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"in.txt", "t", "u"}));
}

INSTANTIATE_TEST_SUITE_P(Ends, WaitingRun,
                         ::testing::Values(WaitEnd{"OtherSaveEnds", true, 0},
                                           WaitEnd{"Signal", false, 128 + SIGTERM}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace belz::testing
