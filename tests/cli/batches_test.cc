// Many files into a folder are saved in batches: a file whose write fails
// is told in its turn while the others of its batch are still named, and
// an ending signal during a batch leaves its outputs unsaved, never half
// written, and the earlier files of their names as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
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

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Batches : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "plain");
    fs::create_directory(dir_ / "enc");
  }
  // Small inputs a0.txt ... a(count-1).txt; their paths.
  std::vector<std::string> small_inputs(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      const std::string name = "plain/a" + std::to_string(i) + ".txt";
      write_bytes(dir_ / name, "text " + std::to_string(i) + "\r\n");
      paths.push_back(name);
    }
    return paths;
  }
  std::string encrypted(const std::string& input) {
    const ProgramResult one = run_program({"encrypt", "-k", "Z", input}, "", dir_.path());
    EXPECT_EQ(one.status, 0) << one.err;
    return one.out;
  }

  TempDir dir_;
};

// A file-size limit that the middle file's output passes: its write fails
// (SIGXFSZ is ignored), the files before and after it are saved.
TEST_F(Batches, AFileWhoseWriteFailsIsToldAndTheOthersAreSaved) {
  std::vector<std::string> inputs = small_inputs(6);
  write_bytes(dir_ / "plain/big.txt", std::string(200'000, 'b'));
  inputs.insert(inputs.begin() + 3, "plain/big.txt");
  std::vector<std::string> words = {
      "/bin/sh", "-c", "ulimit -f 64 && exec \"$0\" \"$@\"", program_path(), "encrypt", "-k", "Z",
      "-O",      "enc"};
  words.insert(words.end(), inputs.begin(), inputs.end());
  const ProgramResult result = run_command(words, "", dir_.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "belzanthor: enc/big.txt.enc: cannot write: File too large\n");
  inputs.erase(inputs.begin() + 3);
  std::vector<std::string> saved;
  for (const std::string& input : inputs) {
    const std::string name = fs::path(input).filename().string() + ".enc";
    EXPECT_EQ(read_bytes(dir_ / ("enc/" + name)), encrypted(input)) << name;
    saved.push_back(name);
  }
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(names_in(dir_ / "enc"), saved);
}

// Under a low limit of open files a batch holds fewer files: replacing
// many earlier outputs, each held with its lock, still saves every one.
TEST_F(Batches, ALowLimitOfOpenFilesGivesSmallerBatches) {
  std::vector<std::string> inputs = small_inputs(60);
  for (const std::string& input : inputs) {
    write_bytes(dir_ / ("enc/" + fs::path(input).filename().string() + ".enc"), "earlier\r\n");
  }
  std::vector<std::string> words = {"/bin/sh",      "-c",      "ulimit -n 40 && exec \"$0\" \"$@\"",
                                    program_path(), "encrypt", "-f",
                                    "-k",           "Z",       "-O",
                                    "enc"};
  words.insert(words.end(), inputs.begin(), inputs.end());
  const ProgramResult result = run_command(words, "", dir_.path());
  EXPECT_EQ(result.status, 0) << result.err;
  for (const std::string& input : inputs) {
    const std::string name = fs::path(input).filename().string() + ".enc";
    EXPECT_EQ(read_bytes(dir_ / ("enc/" + name)), encrypted(input)) << name;
  }
}

// The run holds five files unnamed when it comes to a sixth whose earlier
// file another save holds; SIGINT comes while it waits for that save.
TEST_F(Batches, AnEndingSignalDuringABatchLeavesItsOutputsUnsaved) {
  std::vector<std::string> inputs = small_inputs(6);
  write_bytes(dir_ / "enc/a0.txt.enc", "an earlier file\r\n");
  write_bytes(dir_ / "enc/a5.txt.enc", "another earlier file\r\n");
  const int held = ::open((dir_ / "enc/a5.txt.enc").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::vector<std::string> words = {"encrypt", "-f", "-k", "Z", "-O", "enc"};
  words.insert(words.end(), inputs.begin(), inputs.end());
  int err = -1;
  const pid_t run = start_program(dir_.path(), words, &err);
  ASSERT_GT(run, 0);
  std::string said;
  EXPECT_TRUE(eventually_says(
      err, "belzanthor: enc/a5.txt.enc: waiting for another save of it to end\n", &said))
      << said;
  ::kill(run, SIGINT);
  EXPECT_EQ(program_status(run), 128 + SIGINT);
  ::close(err);
  ::close(held);
  EXPECT_EQ(read_bytes(dir_ / "enc/a0.txt.enc"), "an earlier file\r\n");
  EXPECT_EQ(read_bytes(dir_ / "enc/a5.txt.enc"), "another earlier file\r\n");
  EXPECT_EQ(names_in(dir_ / "enc"), (std::vector<std::string>{"a0.txt.enc", "a5.txt.enc"}));
}

}  // namespace
}  // namespace belz::testing
