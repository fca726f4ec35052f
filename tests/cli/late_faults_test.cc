// A fault late in a large input, past the reader's first blocks and its
// read-ahead, in the last of the ranges that several threads read at
// once: every command refuses the file with the fault's place, and an
// output that takes the text as it comes (standard output, a FIFO named
// by -o or standing as standard output) is left with none of it, the file
// having been checked whole first; a file output is never named. The
// faults: a bad marker in an encrypted file (decrypt, upgrade, recover -o,
// check), and in a text to encrypt a carriage return without its line
// feed, or a byte that is not UTF-8 under --utf8.
#include <gtest/gtest.h>

#include <algorithm>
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

// The fault the input holds, and so which file the command reads.
enum class Fault { bad_marker, lone_return, not_utf8 };

struct LateCase {
  std::string name;
  std::vector<std::string> command;  // before the output and the file
  Fault fault;
  Into into;
  bool ranks = false;  // recover: its ranking of the keys is said before the fault
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

const char* input_of(Fault fault) { return fault == Fault::bad_marker ? "in.enc" : "in.txt"; }

// Several MiB of DOS text, 20 bytes a line.
std::string large_text() {
  std::string text;
  while (text.size() < 5 * 1024 * 1024) text += "a line of the text\r\n";
  return text;
}

class LateFault : public ::testing::TestWithParam<LateCase> {
 protected:
  // The input with its fault `from_end` bytes before its end; what the
  // command says of it.
  std::string input_with_a_late_fault(Fault fault, std::size_t from_end) {
    std::string text = large_text();
    if (fault == Fault::bad_marker) {
      write_bytes(dir_ / "in.txt", text);
      EXPECT_EQ(
          run_program({"encrypt", "-qf", "-k", "Z", "-o", "in.enc", "in.txt"}, "", dir_.path())
              .status,
          0);
      std::filesystem::remove(dir_ / "in.txt");
      std::string pairs = read_bytes(dir_ / "in.enc");
      const std::size_t at = pairs.size() - from_end;
      pairs[at] = '#';
      write_bytes(dir_ / "in.enc", pairs);
      return "in.enc: not an encrypted file (byte " + std::to_string(at) + " is not a marker)";
    }
    // The first byte of a line, and so the line's first column.
    const std::size_t at = (text.size() - from_end) / 20 * 20;
    text[at] = fault == Fault::lone_return ? '\r' : '\xff';
    write_bytes(dir_ / "in.txt", text);
    if (fault == Fault::lone_return) {
      return "in.txt: byte " + std::to_string(at) +
             " is a carriage return without a line feed after it: it would be dropped "
             "(--dos-text takes it as DOS text does)";
    }
    return "in.txt: line " + std::to_string(at / 20 + 1) + ", column 1: not UTF-8";
  }
  TempDir dir_;
};

TEST_P(LateFault, LeavesNoOutput) {
  const LateCase& c = GetParam();
  const bool is_check = c.command.front() == "check";
  for (std::size_t from_end : {std::size_t{1}, std::size_t{64 * 1024 + 1}}) {
    SCOPED_TRACE(from_end);
    const std::string told = input_with_a_late_fault(c.fault, from_end) + "\n";
    std::vector<std::string> args = c.command;
    std::optional<FifoReader> fifo;
    if (c.into == Into::named_fifo || c.into == Into::fifo_as_standard_output) {
      fifo.emplace(dir_ / "fifo");
    }
    if (!is_check) {
      args.push_back("-o");
      args.push_back(c.into == Into::file ? "out" : c.into == Into::named_fifo ? "fifo" : "-");
    }
    args.push_back(input_of(c.fault));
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
      if (c.ranks) {
        EXPECT_TRUE(run.err.ends_with("\nbelzanthor: " + told) || run.err == "belzanthor: " + told)
            << run.err;
      } else {
        EXPECT_EQ(run.err, "belzanthor: " + told);
      }
      EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
    }
    if (fifo) {
      fifo.reset();
      std::filesystem::remove(dir_ / "fifo");
    }
    std::filesystem::remove(dir_ / "out");
  }
}

// The check made first reads the text as the run does: with --dos-text a
// Ctrl-Z ends it, and bytes after it that are not UTF-8 are never looked
// at, into a FIFO as into a file.
TEST(LateFaultDosText, BytesPastTheCtrlZAreNotLookedAt) {
  TempDir dir;
  std::string text = large_text();
  const std::string tail = "\x1a\xff\xfe not UTF-8";
  text += tail;
  write_bytes(dir / "in.txt", text);
  FifoReader fifo(dir / "fifo");
  const ProgramResult run = run_program(
      {"encrypt", "-q", "--dos-text", "--utf8", "-k", "Z", "-o", "fifo", "in.txt"}, "", dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // Two bytes a character, the carriage returns dropped as DOS text drops them.
  const auto returns = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
  EXPECT_EQ(fifo.taken().size(), 2 * (text.size() - tail.size() - returns));
}

struct Command {
  const char* name;
  std::vector<std::string> words;
  Fault fault;
  bool ranks = false;
};

const std::vector<Command> kCommands = {
    {"Encrypt", {"encrypt", "-q", "-k", "Z"}, Fault::lone_return},
    {"EncryptUtf8", {"encrypt", "-q", "--utf8", "-k", "Z"}, Fault::not_utf8},
    {"EncryptDosTextUtf8", {"encrypt", "-q", "--dos-text", "--utf8", "-k", "Z"}, Fault::not_utf8},
    {"Decrypt", {"decrypt", "-q", "-k", "Z"}, Fault::bad_marker},
    {"DecryptUtf8", {"decrypt", "-q", "--utf8", "--lf", "-k", "Z"}, Fault::bad_marker},
    {"Upgrade", {"upgrade", "-q", "-k", "Z", "-r", kRecipient}, Fault::bad_marker},
    {"UpgradeArmored", {"upgrade", "-q", "-a", "-k", "Z", "-r", kRecipient}, Fault::bad_marker},
    // --pick 1: the key recover ranks first, sure of it or not.
    {"Recover", {"recover", "-q", "--pick", "1"}, Fault::bad_marker, true},
};

// Every command into every kind of output; check, which writes only its
// line on standard output, into the three that can stand there.
std::vector<LateCase> every_case() {
  const struct {
    const char* name;
    Into into;
  } intos[] = {{"ToAFile", Into::file},
               {"ToStandardOutput", Into::standard_output},
               {"ToANamedFifo", Into::named_fifo},
               {"ToAFifoAsStandardOutput", Into::fifo_as_standard_output}};
  std::vector<LateCase> cases;
  for (const Command& command : kCommands) {
    for (const auto& into : intos) {
      cases.push_back({std::string(command.name) + into.name, command.words, command.fault,
                       into.into, command.ranks});
    }
  }
  for (const auto& into : intos) {
    if (into.into == Into::named_fifo) continue;
    cases.push_back({std::string("Check") + into.name, {"check"}, Fault::bad_marker, into.into});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Commands, LateFault, ::testing::ValuesIn(every_case()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace belz::testing
