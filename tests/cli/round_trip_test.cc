// The command line's encrypt and decrypt, into a folder and to standard
// output, give byte for byte what Large File Encryption and Decryption
// write, for every row of a table of inputs.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli/program_run.h"
#include "engine/large_stream.h"
#include "engine/run_plan.h"
#include "support/test_support.h"

namespace belz::testing {
namespace {

// Runs the program and the engine's large-file functions on the same inputs and compares the bytes
// they write. The fixture keeps both sides under one temporary folder: the program reads from
// plain or enc and saves into enc or back, while the engine saves into core, so neither overwrites
// the other's result. Both sides must work under one key, which the engine gets as kKey and the
// program as arguments. Some inputs are sized from kBlock, so that their awkward bytes fall at a
// block's edge.
constexpr std::size_t kBlock = engine::kLargeBlock;
// 0x4b ^ 0x74 is 0x3f, so "-k Key -k two", where the first characters count, and "--combined-key
// 0x3f" both mean this value. Change one and the others must follow.
const unsigned char kKey = 'K' ^ 't';

std::map<std::string, std::string> sample_texts() {
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
  std::string long_lines;
  for (int i = 0; i < 20000; ++i) long_lines += "line " + std::to_string(i) + " of the text\r\n";
  // In ctrl-z.txt the literal is split because a d right after \x1a would be read as one more hex
  // digit. In line-end-across-blocks.txt the return is byte kBlock - 1, the last of the first
  // block, and its line feed opens the second.
  return {{"empty.txt", ""},
          {"dos.txt", "Dear diary,\r\nnothing happened.\r\n"},
          {"unix.txt", "one\ntwo\n\nthree"},
          {"ctrl-z.txt",
           "kept\n\x1a"
           "dropped"},
          {"every-byte.txt", every_byte},
          {"long.txt", long_lines},
          {"line-end-across-blocks.txt", std::string(kBlock - 1, 'a') + "\r\n" + long_lines},
          {"block-of-returns.txt", std::string(kBlock + 7, '\r') + "x\r\n"},
          {"late-ctrl-z.txt", long_lines + "\x1a" + every_byte}};
}

// Encrypted files that only an editor or a cut would make: carriage returns
// among the pairs (one across a block's end), an odd last byte, a Ctrl-Z.
std::map<std::string, std::string> awkward_pairs(const std::string& pairs) {
  std::string returns = pairs;
  // Going from the end down, each insert leaves the lower positions where they were. The bound
  // also keeps the unsigned subtraction from wrapping below zero. pairs must not be empty, or
  // size() - 1 would wrap at the start.
  for (std::size_t at = returns.size() - 1; at > kBlock / 3; at -= kBlock / 3) {
    returns.insert(at, "\r");
  }
  std::string across = pairs;
  // The three returns take offsets kBlock - 1 to kBlock + 1, on both sides of the edge. The insert
  // throws if pairs is shorter than kBlock - 1.
  across.insert(kBlock - 1, "\r\r\r");
  // 1001 is odd, so the Ctrl-Z comes after 500 whole pairs and half of another. Each name must end
  // in .enc, since the decrypt test cuts off four characters.
  return {{"returns.enc", returns},
          {"return-across-blocks.enc", across},
          {"odd.enc", pairs + "A"},
          {"ctrl-z.enc", pairs.substr(0, 1001) + "\x1a" + "junk"}};
}

class BothFaces : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"plain", "enc", "back", "core"}) {
      std::filesystem::create_directory(dir_ / folder);
    }
  }
  // The run, with its folder and the names in it appended.
  ProgramResult run(std::vector<std::string> args, const std::string& folder,
                    const std::vector<std::string>& names) {
    for (const std::string& name : names) args.push_back(folder + "/" + name);
    return run_program(args, "", dir_.path());
  }
  std::string core_encryption(const std::string& name) {
    const std::string to = dir_ / ("core/" + name + ".enc");
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(engine::encrypt_large_file(dir_ / ("plain/" + name), to, kKey, progress_).outcome,
              engine::StreamOutcome::done);
    return read_bytes(to);
  }
  std::string core_decryption(const std::string& name) {
    const std::string to = dir_ / ("core/" + name + ".txt");
    EXPECT_EQ(engine::decrypt_large_file(dir_ / ("enc/" + name), to, kKey, progress_).outcome,
              engine::StreamOutcome::done);
    return read_bytes(to);
  }

  TempDir dir_;
  engine::NoProgress progress_;
};

TEST_F(BothFaces, EncryptGivesWhatLargeFileEncryptionWrites) {
  std::vector<std::string> names;
  for (const auto& [name, text] : sample_texts()) {
    write_bytes(dir_ / ("plain/" + name), text);
    names.push_back(name);
  }
  const ProgramResult result =
      run({"encrypt", "--dos-text", "-k", "Key", "-k", "two", "-O", "enc"}, "plain", names);
  ASSERT_EQ(result.status, 0) << result.err;
  for (const std::string& name : names) {
    const std::string expected = core_encryption(name);
    EXPECT_EQ(read_bytes(dir_ / ("enc/" + name + ".enc")), expected) << name;
    // Without -O the result goes to standard output. This run also shows that the combined key
    // gives the same bytes as the two separate keys above.
    EXPECT_EQ(run({"encrypt", "--dos-text", "--combined-key", "0x3f"}, "plain", {name}).out,
              expected)
        << name;
  }
}

TEST_F(BothFaces, DecryptGivesWhatLargeFileDecryptionWrites) {
  std::vector<std::string> names;
  std::string long_pairs;
  for (const auto& [name, text] : sample_texts()) {
    write_bytes(dir_ / ("plain/" + name), text);
    // The engine makes these inputs, so this test does not depend on the program's own encrypt.
    write_bytes(dir_ / ("enc/" + name + ".enc"), core_encryption(name));
    if (name == "long.txt") long_pairs = read_bytes(dir_ / ("enc/" + name + ".enc"));
    names.push_back(name + ".enc");
  }
  for (const auto& [name, pairs] : awkward_pairs(long_pairs)) {
    write_bytes(dir_ / ("enc/" + name), pairs);
    names.push_back(name);
  }
  const ProgramResult result =
      run({"decrypt", "--combined-key", "0x3f", "-O", "back"}, "enc", names);
  ASSERT_EQ(result.status, 0) << result.err;
  for (const std::string& name : names) {
    const std::string expected = core_decryption(name);
    const std::string back = name.substr(0, name.size() - 4);  // without .enc
    EXPECT_EQ(read_bytes(dir_ / ("back/" + back)), expected) << name;
    EXPECT_EQ(run({"decrypt", "--combined-key", "0x3f"}, "enc", {name}).out, expected) << name;
  }
}

// More files than one batch of saves holds, with a failure among them: every
// other file is saved, and the failure is told in its turn.
TEST_F(BothFaces, ManyFilesIntoAFolderAreEachSaved) {
  std::vector<std::string> names;
  for (int i = 0; i < 75; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    write_bytes(dir_ / ("plain/" + name), "text " + std::to_string(i) + "\r\n");
    names.push_back(name);
  }
  // The missing name lands between f39.txt and f40.txt, with good files before and after it.
  names.insert(names.begin() + 40, "missing.txt");
  const ProgramResult result =
      run({"encrypt", "--combined-key", "0x3f", "-O", "enc"}, "plain", names);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "belzanthor: plain/missing.txt: cannot open: No such file or directory\n");
  names.erase(names.begin() + 40);
  for (const std::string& name : names) {
    EXPECT_EQ(read_bytes(dir_ / ("enc/" + name + ".enc")), core_encryption(name)) << name;
  }
  // The count shows that the failed file left nothing behind in enc, neither an output nor a
  // partial file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "enc"), {}), 75);
}

}  // namespace
}  // namespace belz::testing
