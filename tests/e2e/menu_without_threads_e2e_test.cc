// Every save of the main menu and the editor where the system refuses the
// program every thread (a pids cgroup or a used-up RLIMIT_NPROC): run
// through the menu on scripted keys, each gives the same screen, exit
// status and files as where its helpers run, into a new file, over a file
// and over a file of two links.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

namespace fs = std::filesystem;

// What a run left: its status, the screen it ended on, what it said, and
// every file of its folder.
struct Outcome {
  int status = -1;
  std::string screen;
  std::string said;
  std::map<std::string, std::string> files;
};

struct MenuCase {
  const char* name;
  std::string keys;     // the main menu's
  const char* saved;    // the file its save writes
  bool linked = false;  // "u" is a second link of "t"
};

void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

class MenuWithoutThreads : public ::testing::TestWithParam<MenuCase> {
 protected:
  static void SetUpTestSuite() {
    inputs_ = new TempDir;
    write_bytes(*inputs_ / "big.txt", numbered_dos_lines(3'500'000));
    write_bytes(*inputs_ / "small.txt", "a few words\r\nand a second line\r\n");
    const std::string encrypt =
        "cd " + shell_quote(inputs_->path().string()) + " && " + shell_quote(program_path()) +
        " encrypt -k k -o big.enc big.txt && " + shell_quote(program_path()) +
        " encrypt -k k -o small.enc small.txt";
    ASSERT_EQ(std::system(encrypt.c_str()), 0);
    write_bytes(*inputs_ / "t", "the old bytes of t");
  }
  static void TearDownTestSuite() { delete inputs_; }

  // The menu over the case's keys in a fresh folder of the inputs, with
  // threads or without.
  Outcome run(bool threads) const {
    TempDir dir;
    const fs::path work = dir.path() / "work";
    fs::copy(inputs_->path(), work);
    if (GetParam().linked) fs::create_hard_link(work / "t", work / "u");
    std::string environment;
    if (!threads) {
      for (const std::string& assignment : without_threads()) {
        environment += shell_quote(assignment) + " ";
      }
    }
    const std::string line = "cd " + shell_quote(work.string()) + " && env " + environment +
                             shell_quote(BELZ_MENU_DRIVER) + " " + shell_quote(GetParam().keys) +
                             " >../screen 2>../said";
    Outcome outcome;
    outcome.status = std::system(line.c_str());
    outcome.screen = read_bytes(dir / "screen");
    outcome.said = read_bytes(dir / "said");
    for (const auto& entry : fs::directory_iterator(work)) {
      outcome.files[entry.path().filename().string()] = read_bytes(entry.path());
    }
    return outcome;
  }

  static TempDir* inputs_;
};

TempDir* MenuWithoutThreads::inputs_ = nullptr;

TEST_P(MenuWithoutThreads, GivesWhatItGivesWithThem) {
  const Outcome with = run(true);
  const Outcome without = run(false);
  EXPECT_EQ(with.status, 0) << with.said;
  EXPECT_EQ(without.status, 0) << without.said;
  EXPECT_EQ(without.said, with.said);
  EXPECT_EQ(without.screen, with.screen);
  EXPECT_TRUE(without.files == with.files);
  // The save was made, over the old bytes or into a new file.
  const auto saved = with.files.find(GetParam().saved);
  ASSERT_NE(saved, with.files.end()) << with.screen;
  EXPECT_NE(saved->second, "the old bytes of t") << with.screen;
  if (GetParam().linked) {
    EXPECT_TRUE(with.files.at("u") == saved->second);
  }
}

// A choice of the main menu, then lines each ended by Enter.
std::string keys(std::string_view choice, std::initializer_list<std::string_view> lines) {
  return std::string(choice) + typed(lines);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, MenuWithoutThreads,
    ::testing::Values(
        MenuCase{"SmallFileEncryptionOverAFile", keys("e", {"small.txt", "1", "k", "t"}), "t"},
        MenuCase{"SmallFileDecryptionOverAFile", keys("d", {"small.enc", "1", "k", "t"}), "t"},
        MenuCase{"LargeFileEncryptionIntoANewFile", keys("f", {"big.txt", "1", "k", "new.enc"}),
                 "new.enc"},
        MenuCase{"LargeFileEncryptionOverAFile", keys("f", {"big.txt", "1", "k", "t"}), "t"},
        MenuCase{"LargeFileEncryptionOverAFileOfTwoLinks", keys("f", {"big.txt", "1", "k", "t"}),
                 "t", true},
        MenuCase{"LargeFileDecryptionIntoANewFile", keys("g", {"big.enc", "1", "k", "back.txt"}),
                 "back.txt"},
        MenuCase{"LargeFileDecryptionOverAFile", keys("g", {"big.enc", "1", "k", "t"}), "t"},
        MenuCase{"LargeFileDecryptionOverAFileOfTwoLinks", keys("g", {"big.enc", "1", "k", "t"}),
                 "t", true},
        MenuCase{"EditorSaveOverAFile", keys("to", {"small.txt"}) + keys("s", {"t"}), "t"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace belz::testing
