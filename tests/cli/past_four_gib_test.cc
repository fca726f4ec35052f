// Files past 4 GiB, which a 32-bit system opens only with 64-bit file
// offsets and counts only in 64-bit numbers. The files are sparse, so that
// they take no room on the disk, and most runs stop early; the one that
// reads the whole file writes to /dev/null.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/program_run.h"
#include "support/test_support.h"

namespace belz::testing {
namespace {

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

// A file of `head`, a hole up to 4 GiB, then `tail`.
void write_sparse(const std::string& path, const std::string& head, const std::string& tail) {
  write_bytes(path, head);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(kFourGiB)),
            static_cast<ssize_t>(tail.size()));
  ::close(fd);
}

// What the whole run says on a standard error that counts as a terminal,
// where the summary of each file is written.
std::string said_by(const std::vector<std::string>& words, const TempDir& dir, int* status) {
  cli::Io io;
  io.in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  io.out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  io.err = ::open((dir / "said").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  io.err_is_terminal = true;
  *status = cli::run_command_line(words, io);
  ::close(io.in);
  ::close(io.out);
  ::close(io.err);
  return read_bytes(dir / "said");
}

// The whole text read and counted: the characters and the bytes written are
// past what 32 bits hold. A hole reads as NULs, which the key "a" turns into
// "a0" pairs.
TEST(PastFourGiB, EncryptCountsEveryCharacter) {
  TempDir dir;
  const std::string big = dir / "big.txt";
  write_sparse(big, "", "tail");
  int status = -1;
  const std::string said = said_by({"encrypt", "-k", "a", "-o", "/dev/null", big}, dir, &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_NE(said.find(big + ": 4294967300 characters encrypted, 8589934600 bytes written."),
            std::string::npos)
      << said;
}

// The file is opened and read where a 32-bit build without large files
// says "Value too large for defined data type", and each command gives
// what it gives for the same first bytes in a small file: check and decrypt
// stop at the hole's first byte, which is no marker, and encrypt, taking
// DOS text, at the Ctrl-Z before it.
TEST(PastFourGiB, CheckDecryptAndEncryptOpenTheFile) {
  TempDir dir;
  const std::string pairs = dir / "pairs";
  const std::string text = dir / "text";
  write_sparse(pairs, "A0B0", "A0");
  write_sparse(text, "text\x1a", "tail");
  write_bytes(dir / "small", "text");
  ASSERT_EQ(run_program({"encrypt", "-k", "a", "-o", "small.enc", "small"}, "", dir.path()).status,
            0);
  const std::string not_pairs = pairs + ": not an encrypted file (byte 5 is not a marker)";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::string written;  // the bytes of "out", or "" for no such file
  } cases[] = {
      {{"check", pairs}, 1, not_pairs + "\n", "", ""},
      {{"decrypt", "-k", "a", "-o", "out", pairs}, 1, "", "belzanthor: " + not_pairs + "\n", ""},
      {{"encrypt", "--dos-text", "-k", "a", "-o", "out", text},
       0,
       "",
       "",
       read_bytes(dir / "small.enc")},
  };
  for (const auto& c : cases) {
    const ProgramResult result = run_program(c.args, "", dir.path());
    EXPECT_EQ(result.status, c.status) << c.args[0] << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.args[0];
    EXPECT_EQ(result.err, c.err) << c.args[0];
    if (c.written.empty()) {
      EXPECT_FALSE(std::filesystem::exists(dir / "out")) << c.args[0];
    } else {
      EXPECT_EQ(read_bytes(dir / "out"), c.written) << c.args[0];
    }
    std::filesystem::remove(dir / "out");
  }
}

}  // namespace
}  // namespace belz::testing
