// Every command through the built program where the system refuses it
// every thread (a pids cgroup or a used-up RLIMIT_NPROC): the work is done
// on the one thread it has, with the same outputs, messages and exit
// status as where its helpers run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/program_run.h"
#include "support/age_identity.h"
#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

constexpr const char* kIdentity = kTestIdentity;
constexpr const char* kRecipient = kTestRecipient;

bool age_tool_missing() { return std::string(BELZ_AGE_TOOL).ends_with("NOTFOUND"); }

// Megabytes of DOS text: enough for the read-ahead, the write thread and
// several batches of age chunks.
std::string large_text() { return numbered_dos_lines(3'500'000); }

// What a run left: how it ended, what it said, and the folder's files
// (an age file as the age tool opens it, its own bytes being random).
struct Outcome {
  ProgramResult result;
  std::map<std::string, std::string> files;
};

class WithoutThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    text_ = new std::string(large_text());
    TempDir dir;
    write_bytes(dir / "big.txt", *text_);
    const ProgramResult made = run_program(
        {"encrypt", "-k", "sec", "-k", "ret", "-o", "big.enc", "big.txt"}, "", dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    encrypted_ = new std::string(read_bytes(dir / "big.enc"));
  }
  static void TearDownTestSuite() {
    delete text_;
    delete encrypted_;
  }

  // The command run in a fresh folder of the text, its encryption and the
  // identity, with threads or without.
  Outcome run(const std::vector<std::string>& args, bool threads) {
    TempDir dir;
    write_bytes(dir / "big.txt", *text_);
    write_bytes(dir / "big.enc", *encrypted_);
    write_bytes(dir / "small.txt", "a few words\r\n");
    write_bytes(dir / "identity", kIdentity);
    std::filesystem::create_directory(dir / "out");
    std::vector<std::string> words = {"/usr/bin/env"};
    if (!threads) {
      for (const std::string& assignment : without_threads()) words.push_back(assignment);
    }
    words.push_back(program_path());
    words.insert(words.end(), args.begin(), args.end());
    Outcome outcome{run_command(words, "", dir.path()), {}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      if (!entry.is_regular_file()) continue;
      const std::string name = std::filesystem::relative(entry.path(), dir.path()).string();
      outcome.files[name] = name.ends_with(".age") ? opened(entry.path(), dir) : read_bytes(entry);
    }
    return outcome;
  }

  // What the age tool gives back from the file, or its size where the
  // tool is missing.
  static std::string opened(const std::filesystem::path& file, const TempDir& dir) {
    if (age_tool_missing()) return std::to_string(std::filesystem::file_size(file)) + " bytes";
    const ProgramResult back =
        run_command({BELZ_AGE_TOOL, "-d", "-i", dir / "identity", file}, "", dir.path());
    return back.status == 0 ? back.out : "age -d: " + back.err;
  }

  static std::string* text_;
  static std::string* encrypted_;
};

std::string* WithoutThreads::text_ = nullptr;
std::string* WithoutThreads::encrypted_ = nullptr;

struct CommandCase {
  std::vector<std::string> args;
  int status = 0;  // with threads and without
};

TEST_F(WithoutThreads, EveryCommandGivesWhatItGivesWithThem) {
  const std::vector<CommandCase> commands = {
      {{"encrypt", "-k", "sec", "-k", "ret", "-o", "new.enc", "big.txt"}},
      {{"encrypt", "-k", "sec", "big.txt"}},
      {{"encrypt", "-k", "sec", "-O", "out", "big.txt", "small.txt"}},
      {{"encrypt", "-k", "sec", "--utf8", "-o", "new.enc", "small.txt"}},
      {{"encrypt", "-k", "sec", "--dos-text", "-o", "-", "big.txt"}},
      {{"decrypt", "-k", "sec", "-k", "ret", "-o", "back.txt", "big.enc"}},
      {{"decrypt", "-k", "sec", "-k", "ret", "--lf", "big.enc"}},
      {{"decrypt", "-k", "sec", "-k", "ret", "-f", "-o", "big.txt", "big.enc"}},
      {{"decrypt", "-k", "sec", "-k", "ret", "--utf8", "-O", "out", "big.enc"}},
      {{"check", "big.enc", "big.txt"}, 1},
      {{"check", "-r", "."}},
      {{"recover", "big.enc"}},
      {{"recover", "-o", "recovered.txt", "big.enc"}},
      {{"upgrade", "-k", "sec", "-k", "ret", "-r", kRecipient, "big.enc"}},
      {{"upgrade", "-k", "sec", "-k", "ret", "-a", "-r", kRecipient, "-O", "out", "big.enc"}},
      {{"upgrade", "-k", "sec", "-k", "ret", "-r", kRecipient, "--remove-old", "-o", "big.age",
        "big.enc"}},
      {{"--help"}},
      {{"--version"}},
      {{"frobnicate"}, 2},
  };
  for (const CommandCase& c : commands) {
    std::string shown;
    for (const std::string& word : c.args) shown += word + " ";
    const Outcome with = run(c.args, true);
    const Outcome without = run(c.args, false);
    EXPECT_EQ(with.result.status, c.status) << shown << with.result.err;
    EXPECT_EQ(without.result.status, c.status) << shown << without.result.err;
    EXPECT_EQ(without.result.err, with.result.err) << shown;
    EXPECT_TRUE(without.result.out == with.result.out) << shown;
    EXPECT_TRUE(without.files == with.files) << shown;
  }
}

// A file large enough to be cut into ranges for several processors: where
// no thread is given, its ranges are read and ciphered on the run's own
// thread, with the same outputs, messages and exit status.
TEST(WithoutThreadsOverRanges, EveryCommandGivesWhatItGivesWithThem) {
  std::string text;
  while (text.size() < (9 << 20)) text += "a line of DOS text, \x01 and \xe9 in it\r\n";
  const struct {
    std::vector<std::string> args;
    const char* made;  // the file the command writes, or ""
  } commands[] = {
      {{"encrypt", "-q", "-k", "Z", "-o", "new.enc", "big.txt"}, "new.enc"},
      {{"decrypt", "-q", "-k", "Z", "-o", "back.txt", "big.enc"}, "back.txt"},
      {{"decrypt", "-q", "-k", "Z", "--lf", "-o", "back.txt", "big.enc"}, "back.txt"},
      {{"check", "big.enc"}, ""},
      {{"recover", "-q", "-o", "back.txt", "big.enc"}, "back.txt"},
      {{"upgrade", "-q", "-k", "Z", "-r", kRecipient, "-o", "/dev/null", "big.enc"}, ""},
  };
  TempDir dir;
  write_bytes(dir / "big.txt", text);
  ASSERT_EQ(
      run_program({"encrypt", "-q", "-k", "Z", "-o", "big.enc", "big.txt"}, "", dir.path()).status,
      0);
  for (const auto& c : commands) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> words = {"/usr/bin/env"};
    for (const std::string& assignment : without_threads()) words.push_back(assignment);
    words.push_back(program_path());
    words.insert(words.end(), c.args.begin(), c.args.end());
    const ProgramResult with = run_program(c.args, "", dir.path());
    const std::string made_with = *c.made ? read_bytes(dir / c.made) : "";
    if (*c.made) std::filesystem::remove(dir / c.made);
    const ProgramResult without = run_command(words, "", dir.path());
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(without.err, with.err);
    EXPECT_EQ(without.out, with.out);
    if (*c.made) {
      EXPECT_TRUE(read_bytes(dir / c.made) == made_with);
      std::filesystem::remove(dir / c.made);
    }
  }
}

}  // namespace
}  // namespace belz::testing
