// An output that is not to replace a file (no -f) is looked for before the
// run and again as it is named: a file that takes its name while the run
// makes it, as another program or a second run would make one, is kept and
// the output refused, alone or in a batch, whose other files are still
// saved; -f replaces it. The test makes that file while the run reads its
// standard input, which the run holds open until the test closes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/program_run.h"
#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

namespace fs = std::filesystem;

const std::string kHi = "Hi\n";
const std::string kHiPairs = "vd30P0";
const std::string kTheirs = "another program's file";
const std::string kKept = ": already exists; not overwritten (-f overwrites it)\n";

struct AppearingCase {
  const char* name;
  std::vector<std::string> args;  // run in a folder holding a.txt and out/
  std::string input;              // on standard input
  int outputs_made;               // the files under way once it reads that
  std::string appears;            // the file made then
  int status;
  std::string err;
  std::map<std::string, std::string> files;  // what out/ holds at the end
};

void PrintTo(const AppearingCase& c, std::ostream* out) { *out << c.name; }

class AppearingOutput : public ::testing::TestWithParam<AppearingCase> {};

TEST_P(AppearingOutput, IsKeptUnlessForced) {
  const AppearingCase& c = GetParam();
  TempDir dir;
  write_bytes(dir / "a.txt", kHi);
  fs::create_directory(dir.path() / "out");
  int in = -1;
  int err = -1;
  const pid_t run = start_program(dir.path(), c.args, &err, "/dev/null", &in);
  ASSERT_GT(run, 0);
  EXPECT_TRUE(eventually([&] { return files_held_in(run, dir / "out") == c.outputs_made; }));
  write_bytes(dir / c.appears, kTheirs);
  EXPECT_TRUE(write_and_close(in, c.input));
  std::string said;
  EXPECT_TRUE(eventually_says(err, c.err, &said)) << said;
  EXPECT_EQ(program_status(run), c.status);
  ::close(err);
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path() / "out")) {
    files[entry.path().filename().string()] = read_bytes(entry.path().string());
  }
  EXPECT_EQ(files, c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AppearingOutput,
    ::testing::Values(AppearingCase{"OneOutput",
                                    {"encrypt", "-k", "Z", "-o", "out/hi.enc"},
                                    kHi,
                                    1,
                                    "out/hi.enc",
                                    1,
                                    "belzanthor: out/hi.enc" + kKept,
                                    {{"hi.enc", kTheirs}}},
                      AppearingCase{"OneOutputForced",
                                    {"encrypt", "-f", "-k", "Z", "-o", "out/hi.enc"},
                                    kHi,
                                    1,
                                    "out/hi.enc",
                                    0,
                                    "",
                                    {{"hi.enc", kHiPairs}}},
                      AppearingCase{"OneDecryptedOutput",
                                    {"decrypt", "-k", "Z", "-o", "out/hi"},
                                    kHiPairs,
                                    1,
                                    "out/hi",
                                    1,
                                    "belzanthor: out/hi" + kKept,
                                    {{"hi", kTheirs}}},
                      AppearingCase{"InABatch",
                                    {"encrypt", "-k", "Z", "-O", "out", "a.txt", "/dev/stdin"},
                                    kHi,
                                    2,
                                    "out/a.txt.enc",
                                    1,
                                    "belzanthor: out/a.txt.enc" + kKept,
                                    {{"a.txt.enc", kTheirs}, {"stdin.enc", kHiPairs}}},
                      AppearingCase{
                          "InABatchForced",
                          {"encrypt", "-f", "-k", "Z", "-O", "out", "a.txt", "/dev/stdin"},
                          kHi,
                          2,
                          "out/a.txt.enc",
                          0,
                          "",
                          {{"a.txt.enc", kHiPairs}, {"stdin.enc", kHiPairs}}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace belz::testing
