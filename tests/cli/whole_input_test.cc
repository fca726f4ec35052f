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
#include "files/files.h"
#include "files/text_scan.h"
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
    const auto formed = whole.form(block, files::TextReader::kNotLooked);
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

// The rule over the whole input at once, one byte at a time: the first
// Ctrl-Z that is not the last byte, or carriage return whose next byte is
// not a line feed, is the fault; otherwise the input goes in less a final
// Ctrl-Z.
struct Judged {
  std::string passed;
  std::string fault;  // "byte N is a ..." up to the colon, or ""
};

Judged judged_whole(const std::string& input) {
  for (std::size_t i = 0; i < input.size(); ++i) {
    const bool last = i + 1 == input.size();
    const std::string at = "byte " + std::to_string(i) + " is a ";
    if (input[i] == 26 && !last) return {"", at + "Ctrl-Z"};
    if (input[i] == 13 && (last || input[i + 1] != 10)) return {"", at + "carriage return"};
  }
  const bool ends_in_ctrl_z = !input.empty() && input.back() == 26;
  return {input.substr(0, input.size() - (ends_in_ctrl_z ? 1 : 0)), ""};
}

// What the stage makes of the input cut into the given blocks, each told
// where the reader found its first change (as a reader that reads ahead
// tells it) or not.
Judged judged_in_blocks(const std::string& input, const std::vector<std::size_t>& cuts, bool told) {
  cli::WholeInput whole;
  std::string passed;
  std::size_t from = 0;
  bool good = true;
  for (std::size_t i = 0; good && i <= cuts.size(); ++i) {
    const std::size_t to = i < cuts.size() ? cuts[i] : input.size();
    const std::string_view block = std::string_view(input).substr(from, to - from);
    const auto formed =
        whole.form(block, told ? files::find_text_change(block) : files::TextReader::kNotLooked);
    good = formed.has_value();
    if (good) passed += *formed;
    from = to;
  }
  good = good && whole.finish();
  if (good) return {passed, ""};
  // "byte 2 is a Ctrl-Z with more ...", "... a carriage return without ...".
  const std::string& fault = whole.fault();
  return {"", fault.substr(0, fault.find(" with"))};
}

std::string dos_lines(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

std::string every_byte_value() {
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c == 26 ? 'z' : c);
  return bytes;
}

// Inputs around the 16- and 32-byte lanes and the groups of four the
// search takes at once, cut into two blocks at every place, into blocks of
// one byte and into blocks of 7: the stage finds what the whole rule does.
TEST(WholeInputSearch, MatchesTheRuleOverTheWholeInputWhereverTheBlocksEnd) {
  std::vector<std::string> inputs = {"",
                                     "\x1a",
                                     "\r",
                                     "\r\n",
                                     "\r\r\n",
                                     "ab\r\r\ncd",
                                     "\x1a\x1a",
                                     "a\rb\x1a"
                                     "c",
                                     "a\x1a"
                                     "b\rc",
                                     "abc\r\n\x1a",
                                     "abc\r\x1a",
                                     "\x1a"
                                     "abc",
                                     every_byte_value(),
                                     every_byte_value() + "\x1a",
                                     dos_lines(300),
                                     dos_lines(300) + "\x1a"};
  for (std::size_t at : {0u, 15u, 16u, 31u, 32u, 63u, 64u, 127u, 128u, 255u}) {
    for (const char* put : {"\r", "\r\r\n", "\x1a", "\r\x1a", "\n\r"}) {
      std::string text = std::string(300, 'x');
      text.replace(at, std::string_view(put).size(), put);
      inputs.push_back(text);
      inputs.push_back(dos_lines(at) + put + dos_lines(100));
    }
  }
  for (const std::string& input : inputs) {
    const Judged whole = judged_whole(input);
    std::vector<std::vector<std::size_t>> splits = {{}};
    for (std::size_t cut = 0; cut <= input.size(); ++cut) splits.push_back({cut});
    for (std::size_t width : {1u, 7u}) {
      std::vector<std::size_t> cuts;
      for (std::size_t cut = width; cut < input.size(); cut += width) cuts.push_back(cut);
      splits.push_back(cuts);
    }
    for (const std::vector<std::size_t>& cuts : splits) {
      for (bool told : {false, true}) {
        const Judged blocks = judged_in_blocks(input, cuts, told);
        if (blocks.fault != whole.fault || blocks.passed != whole.passed) {
          ADD_FAILURE() << ::testing::PrintToString(input) << " in " << cuts.size() + 1
                        << " blocks, the first cut at " << (cuts.empty() ? 0 : cuts[0])
                        << (told ? ", told" : "") << ": " << blocks.fault << " against "
                        << whole.fault;
        }
      }
    }
  }
}

// A file of several MiB is encrypted over ranges on several threads, and
// its twin on standard input by one: the same pairs, or the same refusal
// at the same byte, with the line ends and faults at the ranges' edges.
TEST(WholeInputRanges, GiveWhatOneThreadGives) {
  std::string text;
  while (text.size() < 9 << 20) text += "a line of DOS text\r\n";
  const std::size_t edge = 7 * 256 * 1024;
  const struct {
    const char* name;
    std::size_t at;
    std::string put;
  } cases[] = {
      {"CrLfAcrossAnEdge", edge - 1, "\r\n"},
      {"LoneReturnLastOfARange", edge - 1, "\rx"},
      {"LoneReturnFirstOfARange", edge, "\rx"},
      {"CtrlZLastOfARangeWithMoreAfter", edge - 1, "\x1a"},
      {"CtrlZTheLastByte", text.size() - 1, "\x1a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string bytes = text;
    bytes.replace(c.at, c.put.size(), c.put);
    write_bytes(dir / "in.txt", bytes);
    const ProgramResult ranges =
        run_program({"encrypt", "-qk", "Z", "-o", "ranges", "in.txt"}, "", dir.path());
    const ProgramResult one = run_program({"encrypt", "-qk", "Z", "-o", "one"}, bytes, dir.path());
    EXPECT_EQ(ranges.status, one.status);
    std::string said = one.err;
    if (said.starts_with("belzanthor: standard input")) said.replace(12, 14, "in.txt");
    EXPECT_EQ(ranges.err, said);
    if (one.status == 0) {
      EXPECT_TRUE(read_bytes(dir / "ranges") == read_bytes(dir / "one"));
    }
  }
}

}  // namespace
}  // namespace belz::testing
