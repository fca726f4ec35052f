// A folder of files through `encrypt -O` and `decrypt -O` comes out byte
// for byte as Large File Encryption and Decryption write it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli/program_run.h"
#include "engine/large_stream.h"
#include "support/test_support.h"

namespace belz::testing {
namespace {

std::map<std::string, std::string> sample_texts() {
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
  std::string long_lines;
  for (int i = 0; i < 20000; ++i) long_lines += "line " + std::to_string(i) + " of the text\r\n";
  return {{"empty.txt", ""},
          {"dos.txt", "Dear diary,\r\nnothing happened.\r\n"},
          {"unix.txt", "one\ntwo\n\nthree"},
          {"ctrl-z.txt",
           "kept\n\x1a"
           "dropped"},
          {"every-byte.txt", every_byte},
          {"long.txt", long_lines}};
}

TEST(FolderRoundTrip, EncryptAndDecryptIntoFoldersMatchLargeFileRuns) {
  TempDir dir;
  std::filesystem::create_directory(dir / "plain");
  std::filesystem::create_directory(dir / "enc");
  std::filesystem::create_directory(dir / "back");
  std::filesystem::create_directory(dir / "core");
  std::vector<std::string> plain_files;
  std::vector<std::string> encrypted_files;
  for (const auto& [name, text] : sample_texts()) {
    write_bytes(dir / ("plain/" + name), text);
    plain_files.push_back("plain/" + name);
    encrypted_files.push_back("enc/" + name);
  }
  std::vector<std::string> encrypt = {"encrypt", "-k", "Key", "-k", "two", "-O", "enc"};
  encrypt.insert(encrypt.end(), plain_files.begin(), plain_files.end());
  ProgramResult result = run_program(encrypt, "", dir.path());
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> decrypt = {"decrypt", "--combined-key", "0x3f", "-O", "back"};
  decrypt.insert(decrypt.end(), encrypted_files.begin(), encrypted_files.end());
  result = run_program(decrypt, "", dir.path());
  ASSERT_EQ(result.status, 0) << result.err;

  const unsigned char key = 'K' ^ 't';
  ASSERT_EQ(key, 0x3f);
  engine::NoProgress progress;
  for (const auto& [name, text] : sample_texts()) {
    const std::string core_enc = dir / ("core/" + name + ".enc");
    const std::string core_txt = dir / ("core/" + name);
    ASSERT_EQ(engine::encrypt_large_file(dir / ("plain/" + name), core_enc, key, progress).outcome,
              engine::StreamOutcome::done);
    ASSERT_EQ(engine::decrypt_large_file(core_enc, core_txt, key, progress).outcome,
              engine::StreamOutcome::done);
    EXPECT_EQ(read_bytes(dir / ("enc/" + name)), read_bytes(core_enc)) << name;
    EXPECT_EQ(read_bytes(dir / ("back/" + name)), read_bytes(core_txt)) << name;
  }
}

}  // namespace
}  // namespace belz::testing
