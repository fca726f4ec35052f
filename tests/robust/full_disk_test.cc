// Saving onto a full disk: every command that writes a file reports the
// failure, and the file it would have replaced, every other file and the
// free space are as they were, with no temporary file left behind.
#include "full_disk.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/cipher.h"
#include "editor/editor.h"
#include "support/test_support.h"

namespace belz::testing {
namespace {

// One command that saves: how to drive it from an input file to an output
// name, and what it reads.
struct Saver {
  const char* name;
  std::function<void(console::Console&, state::SharedState&)> command;
  std::string input;
  // The keys from the first prompt to the end, input and output named.
  std::function<std::string(const std::string& in, const std::string& out)> keys;
  const char* message;
};

void PrintTo(const Saver& saver, std::ostream* out) { *out << saver.name; }

std::string pairs_of_a(int count) {
  std::string pairs;
  for (int n = 0; n < count; ++n) pairs += "!0";
  return pairs;
}

std::string cipher_keys(const std::string& in, const std::string& out) {
  return typed({in, "1", "k", out}) + "x";  // x answers the message
}

// The editor opens the input, changes one cell, saves under the output name
// and leaves; a save that failed leaves the text unsaved, so leaving asks.
std::string editor_keys(const std::string& in, const std::string& out) {
  return "o" + typed({in}) +
         "eb\x1b"
         "s" +
         typed({out}) +
         "x"
         "q"
         "n";
}

const std::vector<Saver>& savers() {
  static const std::vector<Saver> all = {
      {"E", cipher::encrypt, std::string(2000, 'a') + "\n", cipher_keys, "Error writing file..."},
      {"D", cipher::decrypt, pairs_of_a(1000), cipher_keys, "Error writing file..."},
      {"F", cipher::encrypt_large, std::string(2000, 'a') + "\n", cipher_keys,
       "Error writing file..."},
      {"G", cipher::decrypt_large, pairs_of_a(1000), cipher_keys, "Error writing file..."},
      // Output of many blocks: the disk fills part way through the run.
      {"FManyBlocks", cipher::encrypt_large, std::string(300000, 'a'), cipher_keys,
       "Error writing file..."},
      {"GManyBlocks", cipher::decrypt_large, pairs_of_a(300000), cipher_keys,
       "Error writing file..."},
      {"EditorSave", editor::editor, std::string(2000, 'a') + "\n", editor_keys,
       "File not saved - save it now? (Y or N)"},
  };
  return all;
}

class OnAFullDisk : public ::testing::TestWithParam<Saver> {
 protected:
  void SetUp() override {
    std::string why;
    // Room for the input too, which one case keeps on the disk.
    disk_ = FullDisk::mount(&why, 64 + static_cast<int>(GetParam().input.size() / 1024));
    if (!disk_) GTEST_SKIP() << why;
  }

  // Runs the saver; the keys must be used up and the message shown.
  void run(const std::string& in, const std::string& out) {
    const Saver& saver = GetParam();
    session_.keys.type(saver.keys(in, out));
    saver.command(session_.console, session_.state);
    EXPECT_EQ(session_.keys.keys_left(), 0u) << session_.text();
    EXPECT_NE(session_.text().find(saver.message), std::string::npos) << session_.text();
  }

  std::unique_ptr<FullDisk> disk_;
  TempDir elsewhere_;
  Session session_;
};

TEST_P(OnAFullDisk, ASaveOverAnOldFileIsReportedAndLeavesEverythingAsItWas) {
  write_bytes(elsewhere_ / "input", GetParam().input);
  write_bytes(*disk_ / "other", "another file\r\n");
  ASSERT_TRUE(disk_->put_then_fill("old", "the old file\r\n"));
  const auto before = disk_->contents();

  run(elsewhere_ / "input", *disk_ / "old");
  EXPECT_EQ(disk_->contents(), before);
  EXPECT_EQ(read_bytes(elsewhere_ / "input"), GetParam().input);
}

TEST_P(OnAFullDisk, ANewFileIsReportedAndNotCreated) {
  write_bytes(elsewhere_ / "input", GetParam().input);
  ASSERT_TRUE(disk_->put_then_fill("other", "another file\r\n"));
  const auto before = disk_->contents();

  run(elsewhere_ / "input", *disk_ / "new");
  EXPECT_EQ(disk_->contents(), before);
}

TEST_P(OnAFullDisk, SavingOverTheInputItselfKeepsTheInput) {
  ASSERT_TRUE(disk_->put_then_fill("input", GetParam().input));
  const auto before = disk_->contents();

  run(*disk_ / "input", *disk_ / "input");
  EXPECT_EQ(disk_->contents(), before);
}

INSTANTIATE_TEST_SUITE_P(Savers, OnAFullDisk, ::testing::ValuesIn(savers()),
                         [](const auto& saver) { return std::string(saver.param.name); });

// Room for a few MiB of a larger output: the disk fills once the save is
// written on a thread of its own, past its first MiB, and the failure there
// is reported as one on the caller's thread is. The inputs are made in the
// test, not with the cases, so that no other test's process holds them.
struct LargeSaver {
  const char* name;
  std::function<void(console::Console&, state::SharedState&)> command;
  std::function<std::string()> input;
};

void PrintTo(const LargeSaver& saver, std::ostream* out) { *out << saver.name; }

class FillingPartWay : public ::testing::TestWithParam<LargeSaver> {};

constexpr std::size_t kRoomLeft = 3 << 20;

TEST_P(FillingPartWay, ALargeSaveIsReportedAndLeavesEverythingAsItWas) {
  std::string why;
  std::unique_ptr<FullDisk> disk = FullDisk::mount(&why, 8 * 1024);
  if (!disk) GTEST_SKIP() << why;
  TempDir elsewhere;
  Session session;
  write_bytes(elsewhere / "input", GetParam().input());
  write_bytes(*disk / "old", "the old file\r\n");
  ASSERT_TRUE(disk->fill_leaving(kRoomLeft));
  const auto before = disk->contents();

  // The answer to the message is dropped with the keys pressed while the
  // bar shows: the run ends waiting for a key.
  session.keys.type(cipher_keys(elsewhere / "input", *disk / "old"));
  run_until_waiting([&] { GetParam().command(session.console, session.state); });
  EXPECT_NE(session.text().find("Error writing file..."), std::string::npos) << session.text();
  EXPECT_EQ(disk->contents(), before);
}

INSTANTIATE_TEST_SUITE_P(Savers, FillingPartWay,
                         ::testing::Values(LargeSaver{"F", cipher::encrypt_large,
                                                      [] { return std::string(kRoomLeft, 'a'); }},
                                           LargeSaver{"G", cipher::decrypt_large,
                                                      [] { return pairs_of_a(2 * kRoomLeft); }}),
                         [](const auto& saver) { return std::string(saver.param.name); });

}  // namespace
}  // namespace belz::testing
