// Where the command line's output is lost: a reader gone from the pipe ends
// the run silently by SIGPIPE, as it ends cat and gzip, with nothing
// committed; a full device is one line and exit 1. Every command, whatever
// it prints.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "cli/program_run.h"
#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

// "Hi\n" under the key "Z".
const std::string kHiPairs = "vd30P0";

// More text than a pipe holds, so that a reader that takes one byte and
// goes leaves the program writing into a broken pipe.
std::string long_text() {
  std::string text;
  for (int line = 0; line < 40000; ++line)
    text += "A line of text, number " + std::to_string(line) + "\n";
  return text;
}

struct LostCase {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }

// A folder with a short and a long text, each also encrypted under "Z".
class LostOutput : public ::testing::TestWithParam<LostCase> {
 protected:
  void SetUp() override {
    write_bytes(dir_ / "hi.enc", kHiPairs);
    write_bytes(dir_ / "long.txt", long_text());
    ASSERT_EQ(
        run_program({"encrypt", "-k", "Z", "-o", "long.enc", "long.txt"}, "", dir_.path()).status,
        0);
  }
  // Nothing but the inputs is left: no output, no temporary file.
  void expect_only_the_inputs() {
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"hi.enc", "long.enc", "long.txt"}));
  }
  TempDir dir_;
};

TEST_P(LostOutput, BrokenPipeEndsTheRunSilentlyBySigpipe) {
  const ProgramResult result = run_program_into_broken_pipe(GetParam().args, "", dir_.path());
  EXPECT_EQ(result.status, 128 + SIGPIPE) << result.err;
  EXPECT_EQ(result.err, "");
  expect_only_the_inputs();
}

TEST_P(LostOutput, FullDeviceIsOneLineAndExitOne) {
  const ProgramResult result =
      run_program_writing_to(GetParam().args, "", "/dev/full", dir_.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "belzanthor: standard output: cannot write: No space left on device\n");
  expect_only_the_inputs();
}

// Started with SIGPIPE ignored, as some callers start their children, the
// broken pipe is a write error, as cat reports it.
TEST_P(LostOutput, BrokenPipeIgnoredAtStartIsOneLineAndExitOne) {
  const ProgramResult result =
      run_program_into_broken_pipe(GetParam().args, "", dir_.path(), /*pipe_signal_ignored=*/true);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "belzanthor: standard output: cannot write: Broken pipe\n");
  expect_only_the_inputs();
}

INSTANTIATE_TEST_SUITE_P(
    EveryCommand, LostOutput,
    ::testing::Values(LostCase{"Encrypt", {"encrypt", "-qk", "Z", "long.txt"}},
                      LostCase{"Decrypt", {"decrypt", "-qk", "Z", "long.enc"}},
                      LostCase{"Check", {"check", "hi.enc", "long.enc"}},
                      LostCase{"Recover", {"recover", "long.enc"}},
                      LostCase{"RecoverBeforeItsOutput", {"recover", "-o", "found", "long.enc"}},
                      LostCase{"Help", {"--help"}}, LostCase{"CommandHelp", {"check", "-h"}},
                      LostCase{"Version", {"--version"}}),
    [](const auto& test) { return std::string(test.param.name); });

// The shell's own pipeline: head takes one byte and goes, and the program
// ends by SIGPIPE with nothing said, as cat does.
TEST(Pipeline, ThroughHeadEndsBySigpipe) {
  TempDir dir;
  write_bytes(dir / "long.txt", long_text());
  for (const char* command : {"encrypt -k Z long.txt",
                              "encrypt -k Z -o long.enc long.txt && "
                              "\"$0\" decrypt -k Z long.enc"}) {
    const ProgramResult result = run_command(
        {"/bin/bash", "-c",
         std::string("\"$0\" ") + command + " | head -c1 >/dev/null; echo ${PIPESTATUS[0]}",
         program_path()},
        "", dir.path());
    EXPECT_EQ(result.out, "141\n") << command;
    EXPECT_EQ(result.err, "") << command;
  }
}

}  // namespace
}  // namespace belz::testing
