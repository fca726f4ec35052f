// Encryption takes its input whole or not at all: a Ctrl-Z with text after
// it, or a carriage return without its line feed, would be cut or dropped
// by the DOS text convention, so it is refused with its byte offset, exit
// 1 and nothing written, in every way the input and output can be given;
// --dos-text takes such input as F does.
#include "cli/whole_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/program_run.h"
#include "support/test_support.h"

namespace belz::testing {
namespace {

struct WholeCase {
  const char* name;
  std::string input;
  std::string fault;  // "" when the input goes in whole
  bool late = false;  // past the first blocks
};

void PrintTo(const WholeCase& c, std::ostream* os) { *os << c.name; }

const std::string kCtrlZ =
    " is a Ctrl-Z with more text after it: the file would end there "
    "(--dos-text takes it as DOS text does)";
const std::string kReturn =
    " is a carriage return without a line feed after it: it would be "
    "dropped (--dos-text takes it as DOS text does)";

// How the input and output are given: the input as a file or on standard
// input, the output to -o, standard output or under -O.
struct Mode {
  const char* name;
  std::vector<std::string> args;
  bool standard_input;
  const char* output;  // the file it would write, or "" for standard output
};

const std::vector<Mode> kModes = {
    {"FileToFile", {"-o", "out.enc", "in.txt"}, false, "out.enc"},
    {"FileToStandardOutput", {"in.txt"}, false, ""},
    {"StandardInputToStandardOutput", {}, true, ""},
    {"StandardInputToFile", {"-o", "out.enc"}, true, "out.enc"},
    {"FileIntoAFolder", {"-O", ".", "in.txt"}, false, "in.txt.enc"},
};

class WholeInputRuns : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeInputRuns, RefuseWhatTheTextConventionWouldChange) {
  const WholeCase& c = GetParam();
  for (const bool utf8 : {false, true}) {
    for (const Mode& mode : kModes) {
      SCOPED_TRACE(std::string(mode.name) + (utf8 ? " --utf8" : ""));
      TempDir dir;
      write_bytes(dir / "in.txt", c.input);
      std::vector<std::string> args = {"encrypt", "-qk", "Z"};
      if (utf8) args.push_back("--utf8");
      args.insert(args.end(), mode.args.begin(), mode.args.end());
      std::vector<std::string> dos = args;
      dos.push_back("--dos-text");
      const std::string input = mode.standard_input ? c.input : "";
      const ProgramResult run = run_program(args, input, dir.path());
      if (c.fault.empty()) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string written = *mode.output ? read_bytes(dir / mode.output) : run.out;
        if (*mode.output) std::filesystem::remove(dir / mode.output);
        const ProgramResult as_f = run_program(dos, input, dir.path());
        EXPECT_TRUE(written == (*mode.output ? read_bytes(dir / mode.output) : as_f.out));
        continue;
      }
      const std::string name = mode.standard_input ? "standard input" : "in.txt";
      EXPECT_EQ(run.status, 1);
      // Read once from a pipe into a pipe, the blocks before a late fault
      // have gone out when it is found, as decryption's have.
      const bool streamed = mode.standard_input && !*mode.output && c.late;
      EXPECT_TRUE(streamed || run.out.empty()) << run.out.size();
      EXPECT_EQ(run.err, "belzanthor: " + name + ": byte " + c.fault + "\n");
      EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"});
      const ProgramResult as_f = run_program(dos, input, dir.path());
      EXPECT_EQ(as_f.status, 0) << as_f.err;
    }
  }
}

// Past the reader's first blocks, where a standard output run has written
// the earlier ones before the fault is met.
std::string long_lines() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of the text\r\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, WholeInputRuns,
    ::testing::Values(WholeCase{"Empty", "", ""}, WholeCase{"DosLines", "Hi\r\nthere\r\n", ""},
                      WholeCase{"UnixLines", "Hi\nthere", ""},
                      WholeCase{"CtrlZLast", "Hi\r\n\x1a", ""}, WholeCase{"CtrlZAlone", "\x1a", ""},
                      WholeCase{"CtrlZFirst", "\x1aHi", "0" + kCtrlZ},
                      WholeCase{"CtrlZInTheMiddle", "Hi\x1a there", "2" + kCtrlZ},
                      WholeCase{"TwoCtrlZAtTheEnd", "Hi\x1a\x1a", "2" + kCtrlZ},
                      WholeCase{"ReturnFirst", "\rHi\n", "0" + kReturn},
                      WholeCase{"ReturnInTheMiddle", "Hi\rthere\n", "2" + kReturn},
                      WholeCase{"ReturnLast", "Hi\r", "2" + kReturn},
                      WholeCase{"TwoReturnsBeforeALineFeed", "Hi\r\r\n", "2" + kReturn},
                      WholeCase{"ReturnBeforeTheCtrlZ", "Hi\r\x1a", "2" + kReturn},
                      WholeCase{"LongText", long_lines(), ""},
                      WholeCase{"CtrlZLateInALongText", long_lines() + "\x1a" + "x",
                                std::to_string(long_lines().size()) + kCtrlZ, true},
                      WholeCase{"ReturnLateInALongText", long_lines() + "\rx",
                                std::to_string(long_lines().size()) + kReturn, true}),
    [](const auto& test) { return std::string(test.param.name); });

// The stage over the blocks as they come: a CR at a block's end waits for
// the next block's first byte, a Ctrl-Z at a block's end for the next
// block, and the offsets count every block before.
struct BlocksCase {
  const char* name;
  std::vector<std::string> blocks;
  std::string passed;                  // what the job is given, all blocks together
  std::optional<std::uint64_t> fault;  // the offset in the fault
};

void PrintTo(const BlocksCase& c, std::ostream* os) { *os << c.name; }

class WholeInputBlocks : public ::testing::TestWithParam<BlocksCase> {};

TEST_P(WholeInputBlocks, CarryAcrossTheirEnds) {
  const BlocksCase& c = GetParam();
  cli::WholeInput whole;
  std::string passed;
  bool good = true;
  for (const std::string& block : c.blocks) {
    const auto formed = whole.form(block);
    good = formed.has_value();
    if (!good) break;
    passed += *formed;
  }
  good = good && whole.finish();
  EXPECT_EQ(good, !c.fault.has_value());
  if (c.fault) {
    EXPECT_TRUE(whole.fault().starts_with("byte " + std::to_string(*c.fault) + " "))
        << whole.fault();
  } else {
    EXPECT_EQ(passed, c.passed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, WholeInputBlocks,
    ::testing::Values(BlocksCase{"ReturnThenLineFeed", {"ab\r", "\ncd"}, "ab\r\ncd", std::nullopt},
                      BlocksCase{"ReturnThenOther", {"ab\r", "cd"}, "", 2},
                      BlocksCase{"ReturnAtTheLastEnd", {"ab", "cd\r"}, "", 4},
                      BlocksCase{"CtrlZThenMore", {"ab\x1a", "c"}, "", 2},
                      BlocksCase{"CtrlZAtTheLastEnd", {"ab", "c\x1a"}, "abc", std::nullopt},
                      BlocksCase{"LineEndsInEach", {"a\r\n", "b\r\n"}, "a\r\nb\r\n", std::nullopt},
                      BlocksCase{"OffsetsAcrossBlocks", {"abcd", "ef\rg"}, "", 6}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace belz::testing
