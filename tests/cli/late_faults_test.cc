// A bad marker late in a large encrypted file, past the reader's first
// blocks and its read-ahead, in the last of the ranges that several
// threads read at once: every command that reads the file refuses it
// with the marker's byte, and an output that takes the text as it comes
// (standard output, a FIFO named by -o or standing as standard output) is
// left with none of it, the file having been checked whole first; a file
// output is never named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/program_run.h"
#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

const std::string kRecipient = "age19fua30t3jgkd72tyn44nyuxg3kh8meh98te2hyhv68eakgfmm53sypjvd0";

// Where a run's output goes.
enum class Into { file, standard_output, named_fifo, fifo_as_standard_output };

struct LateCase {
  const char* name;
  std::vector<std::string> command;  // before the output and the file
  Into into;
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

class LateBadMarker : public ::testing::TestWithParam<LateCase> {
 protected:
  // In in.enc, several MiB of pairs with the marker `from_end` bytes before
  // the end made bad; its offset.
  std::size_t encrypted_with_a_late_bad_marker(std::size_t from_end) {
    std::string text;
    while (text.size() < 5 * 1024 * 1024) text += "a line of the text\r\n";
    write_bytes(dir_ / "in.txt", text);
    EXPECT_EQ(run_program({"encrypt", "-qf", "-k", "Z", "-o", "in.enc", "in.txt"}, "", dir_.path())
                  .status,
              0);
    std::filesystem::remove(dir_ / "in.txt");
    std::string pairs = read_bytes(dir_ / "in.enc");
    const std::size_t at = pairs.size() - from_end;
    pairs[at] = '#';
    write_bytes(dir_ / "in.enc", pairs);
    return at;
  }
  TempDir dir_;
};

TEST_P(LateBadMarker, LeavesNoOutput) {
  const LateCase& c = GetParam();
  const bool is_check = c.command.front() == "check";
  for (std::size_t from_end : {std::size_t{1}, std::size_t{64 * 1024 + 1}}) {
    SCOPED_TRACE(from_end);
    const std::size_t at = encrypted_with_a_late_bad_marker(from_end);
    const std::string told =
        "in.enc: not an encrypted file (byte " + std::to_string(at) + " is not a marker)\n";
    std::vector<std::string> args = c.command;
    std::optional<FifoReader> fifo;
    if (c.into == Into::named_fifo || c.into == Into::fifo_as_standard_output) {
      fifo.emplace(dir_ / "fifo");
    }
    if (!is_check) {
      args.push_back("-o");
      args.push_back(c.into == Into::file ? "out" : c.into == Into::named_fifo ? "fifo" : "-");
    }
    args.push_back("in.enc");
    ProgramResult run;
    if (c.into == Into::fifo_as_standard_output || (is_check && c.into == Into::file)) {
      std::string line = "\"$0\"";
      for (const std::string& arg : args) line += " '" + arg + "'";
      line += c.into == Into::file ? " >out" : " >fifo";
      run = run_command({"/bin/bash", "-c", line, program_path()}, "", dir_.path());
    } else {
      run = run_program(args, "", dir_.path());
    }
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string output =
        fifo ? fifo->taken()
        : c.into == Into::file
            ? (std::filesystem::exists(dir_ / "out") ? read_bytes(dir_ / "out") : "")
            : run.out;
    if (is_check) {
      EXPECT_EQ(output, told);
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(output.size(), 0u);
      EXPECT_EQ(run.err, "belzanthor: " + told);
      EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
    }
    if (fifo) {
      fifo.reset();
      std::filesystem::remove(dir_ / "fifo");
    }
    std::filesystem::remove(dir_ / "out");
  }
}

const std::vector<std::string> kDecrypt = {"decrypt", "-q", "-k", "Z"};
const std::vector<std::string> kUpgrade = {"upgrade", "-q", "-k", "Z", "-r", kRecipient};
const std::vector<std::string> kUpgradeArmored = {"upgrade", "-q", "-a",      "-k",
                                                  "Z",       "-r", kRecipient};
const std::vector<std::string> kCheck = {"check"};

INSTANTIATE_TEST_SUITE_P(
    Commands, LateBadMarker,
    ::testing::Values(
        LateCase{"DecryptToAFile", kDecrypt, Into::file},
        LateCase{"DecryptToStandardOutput", kDecrypt, Into::standard_output},
        LateCase{"DecryptToANamedFifo", kDecrypt, Into::named_fifo},
        LateCase{"DecryptToAFifoAsStandardOutput", kDecrypt, Into::fifo_as_standard_output},
        LateCase{"UpgradeToAFile", kUpgrade, Into::file},
        LateCase{"UpgradeToStandardOutput", kUpgrade, Into::standard_output},
        LateCase{"UpgradeArmoredToStandardOutput", kUpgradeArmored, Into::standard_output},
        LateCase{"UpgradeToANamedFifo", kUpgrade, Into::named_fifo},
        LateCase{"UpgradeToAFifoAsStandardOutput", kUpgrade, Into::fifo_as_standard_output},
        LateCase{"CheckToStandardOutput", kCheck, Into::standard_output},
        LateCase{"CheckToAFile", kCheck, Into::file},
        LateCase{"CheckToAFifoAsStandardOutput", kCheck, Into::fifo_as_standard_output}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace belz::testing
