// What the command line's outputs are on disk: the permission bits a new
// output takes from its input, and a descriptor named by -o written
// through, in the mode it was opened with, never renamed over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cli/program_run.h"
#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

// "Hi\n" under the key "Z".
const std::string kHi = "Hi\n";
const std::string kHiPairs = "vd30P0";

mode_t mode_of(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

struct ModeCase {
  const char* name;
  std::vector<std::string> args;  // in a folder with hi.txt and hi.enc
  mode_t input_mode;              // of both
  const char* output;
  std::optional<mode_t> existing;  // the output's mode when it is there already
  mode_t expected;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class OutputModes : public ::testing::TestWithParam<ModeCase> {};

// The test runs under the umask it was given; the cases hold under 022,
// the one the suite is run with, and say so where it counts.
TEST_P(OutputModes, AreTheInputsOrTheReplacedFiles) {
  const ModeCase& c = GetParam();
  const mode_t mask = ::umask(022);
  TempDir dir;
  write_bytes(dir / "hi.txt", kHi);
  write_bytes(dir / "hi.enc", kHiPairs);
  ::chmod((dir / "hi.txt").c_str(), c.input_mode);
  ::chmod((dir / "hi.enc").c_str(), c.input_mode);
  if (c.existing) {
    write_bytes(dir / c.output, "old");
    ::chmod((dir / c.output).c_str(), *c.existing);
  }
  std::vector<std::string> words = {"/bin/sh", "-c", "exec \"$0\" \"$@\" <hi.txt", program_path()};
  words.insert(words.end(), c.args.begin(), c.args.end());
  const ProgramResult run = run_command(words, "", dir.path());
  ::umask(mask);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(mode_of(dir / c.output), c.expected);
}

INSTANTIATE_TEST_SUITE_P(NewAndReplaced, OutputModes,
                         ::testing::Values(ModeCase{"EncryptedSecret",
                                                    {"encrypt", "-k", "Z", "-o", "s.enc", "hi.txt"},
                                                    0600,
                                                    "s.enc",
                                                    std::nullopt,
                                                    0600},
                                           ModeCase{"DecryptedSecret",
                                                    {"decrypt", "-k", "Z", "-o", "back", "hi.enc"},
                                                    0600,
                                                    "back",
                                                    std::nullopt,
                                                    0600},
                                           ModeCase{"GroupReadable",
                                                    {"encrypt", "-k", "Z", "-o", "s.enc", "hi.txt"},
                                                    0640,
                                                    "s.enc",
                                                    std::nullopt,
                                                    0640},
                                           // gzip gives the input's bits whatever the umask; a
                                           // read-only input gives a read-only output.
                                           ModeCase{"ReadOnlyInput",
                                                    {"encrypt", "-k", "Z", "-o", "s.enc", "hi.txt"},
                                                    0444,
                                                    "s.enc",
                                                    std::nullopt,
                                                    0444},
                                           ModeCase{"WiderThanTheUmask",
                                                    {"encrypt", "-k", "Z", "-o", "s.enc", "hi.txt"},
                                                    0666,
                                                    "s.enc",
                                                    std::nullopt,
                                                    0666},
                                           ModeCase{"SpecialBitsNotTaken",
                                                    {"encrypt", "-k", "Z", "-o", "s.enc", "hi.txt"},
                                                    04755,
                                                    "s.enc",
                                                    std::nullopt,
                                                    0755},
                                           ModeCase{"UnderAFolder",
                                                    {"encrypt", "-k", "Z", "-O", ".", "hi.txt"},
                                                    0600,
                                                    "hi.txt.enc",
                                                    std::nullopt,
                                                    0600},
                                           ModeCase{"StandardInputTakesTheUmask",
                                                    {"encrypt", "-k", "Z", "-o", "s.enc"},
                                                    0600,
                                                    "s.enc",
                                                    std::nullopt,
                                                    0644},
                                           ModeCase{"ReplacedFileKeepsItsMode",
                                                    {"encrypt", "-f", "-k", "Z", "-o", "s.enc",
                                                     "hi.txt"},
                                                    0600,
                                                    "s.enc",
                                                    0664,
                                                    0664}),
                         [](const auto& test) { return std::string(test.param.name); });

struct DescriptorCase {
  const char* name;
  std::string shell;  // run in a folder with hi.enc and log.txt ("first\n"); $0 the program
  std::string out;    // its standard output
  std::string log;    // log.txt afterwards
};

void PrintTo(const DescriptorCase& c, std::ostream* os) { *os << c.name; }

class DescriptorOutputs : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorOutputs, AreWrittenThroughNeverRenamedOver) {
  const DescriptorCase& c = GetParam();
  TempDir dir;
  write_bytes(dir / "hi.enc", kHiPairs);
  write_bytes(dir / "log.txt", "first\n");
  const ProgramResult run =
      run_command({"/bin/bash", "-c", c.shell, program_path()}, "", dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_bytes(dir / "log.txt"), c.log);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"hi.enc", "log.txt"}));
}

const std::string kDecrypt = "\"$0\" decrypt --lf -k Z ";

INSTANTIATE_TEST_SUITE_P(
    Paths, DescriptorOutputs,
    ::testing::Values(
        DescriptorCase{"StandardOutputAppended", kDecrypt + "-o /dev/stdout hi.enc >>log.txt", "",
                       "first\nHi\n"},
        DescriptorCase{"DescriptorAppended", kDecrypt + "-o /dev/fd/3 hi.enc 3>>log.txt", "",
                       "first\nHi\n"},
        DescriptorCase{"ProcDescriptorAppended", kDecrypt + "-o /proc/self/fd/1 hi.enc >>log.txt",
                       "", "first\nHi\n"},
        DescriptorCase{"StandardOutputIntoAPipe", kDecrypt + "-o /dev/stdout hi.enc | cat", kHi,
                       "first\n"},
        DescriptorCase{"DescriptorIntoAPipe", kDecrypt + "-o /dev/fd/1 hi.enc | cat", kHi,
                       "first\n"},
        DescriptorCase{"StandardErrorIntoAPipe", kDecrypt + "-o /dev/stderr hi.enc 2>&1 | cat", kHi,
                       "first\n"},
        DescriptorCase{"OpenedForWritingKeepsItsStart",
                       kDecrypt + "-o /dev/stdout hi.enc 1<>log.txt", "", "Hi\nst\n"},
        DescriptorCase{"EncryptionAppended", "\"$0\" encrypt -k Z -o /dev/stdout <<<Hi >>log.txt",
                       "", "first\n" + kHiPairs}),
    [](const auto& test) { return std::string(test.param.name); });

struct RefusedCase {
  const char* name;
  std::string shell;
  std::string err;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedDescriptors : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDescriptors, FailWithOneLineAndLeaveTheFilesAlone) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  write_bytes(dir / "hi.enc", kHiPairs);
  write_bytes(dir / "log.txt", "first\n");
  const ProgramResult run =
      run_command({"/bin/bash", "-c", c.shell, program_path()}, "", dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(read_bytes(dir / "log.txt"), "first\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"hi.enc", "log.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedDescriptors,
    ::testing::Values(RefusedCase{"NotOpen", kDecrypt + "-o /dev/fd/7 hi.enc 7>&-",
                                  "belzanthor: /dev/fd/7: cannot write: Bad file descriptor\n"},
                      RefusedCase{"OpenForReading", kDecrypt + "-o /dev/fd/3 hi.enc 3<log.txt",
                                  "belzanthor: /dev/fd/3: cannot write: Bad file descriptor\n"},
                      RefusedCase{"TheInputItself", kDecrypt + "-o /dev/stdout log.txt >>log.txt",
                                  "belzanthor: log.txt: is the output too\n"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace belz::testing
