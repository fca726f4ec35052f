// The command line as a script meets it: the built program run with
// arguments, standard input and files in a folder of its own; what it
// leaves on standard output, standard error, in its exit status and on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/program_run.h"
#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

// "Hi\n" under the key "Z" (0x5a): H becomes 0x12, a control character,
// stored as 0x76 "v" with the marker "d".
const std::string kHi = "Hi\n";
const std::string kHiPairs = "vd30P0";
// The same under the keys "A" and "B", which act as 0x03.
const std::string kHiPairsAB = "K0j0md";
// "\x82\n" (code page 437 for é) under "Z".
const std::string kAcutePairs =
    "\xbc"
    "dP0";

// 1024 good pairs but for the last marker, byte 2047.
std::string letters_with_bad_last_marker() {
  std::string pairs;
  for (int i = 0; i < 1024; ++i) pairs += "A0";
  pairs.back() = 'x';
  return pairs;
}

// A file past the reader's first block whose pair 35000 is bad: byte 70001.
std::string long_with_bad_marker() {
  std::string pairs;
  for (int i = 0; i < 40000; ++i) pairs += "Ad";
  pairs[70001] = '!';
  return pairs;
}

// What a case leaves on disk: a file's bytes, or nullopt for no such file.
using Files = std::map<std::string, std::optional<std::string>>;

struct Case {
  const char* name;
  Files before;  // a name ending in "/" is a folder; "link->to" a symbolic link
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string out;
  std::string err;  // exactly; "~text": one line that holds text
  Files after;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Files kSample = {{"hi.txt", kHi},
                       {"hi.enc", kHiPairs},
                       {"bad.enc", "vd3xP0"},
                       {"two.enc", kHiPairs + kHiPairs},
                       {"out/", ""}};

const std::string kNoFile = ": cannot open: No such file or directory\n";

class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, LeavesWhatAScriptExpects) {
  const Case& c = GetParam();
  TempDir dir;
  for (const auto& [name, bytes] : c.before) {
    if (name.ends_with('/')) {
      std::filesystem::create_directory(dir / name);
    } else if (auto arrow = name.find("->"); arrow != std::string::npos) {
      std::filesystem::create_symlink(name.substr(arrow + 2), dir / name.substr(0, arrow));
    } else {
      write_bytes(dir / name, *bytes);
    }
  }
  const ProgramResult result = run_program(c.args, c.input, dir.path());
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_EQ(result.out, c.out);
  if (c.err.starts_with("~")) {
    EXPECT_TRUE(result.err.starts_with("belzanthor: ")) << result.err;
    EXPECT_NE(result.err.find(c.err.substr(1)), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  } else {
    EXPECT_EQ(result.err, c.err);
  }
  for (const auto& [name, bytes] : c.after) {
    if (bytes) {
      EXPECT_EQ(read_bytes(dir / name), *bytes) << name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    }
  }
  // Nothing partial and no temporary file is ever left.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encrypt, CommandLine,
    ::testing::Values(
        Case{"FileToStandardOutput",
             kSample,
             {"encrypt", "-k", "Zebra", "hi.txt"},
             "",
             0,
             kHiPairs,
             "",
             {}},
        Case{"StandardInput", {}, {"encrypt", "-k", "Z"}, kHi, 0, kHiPairs, "", {}},
        Case{"DashIsStandardInput",
             {},
             {"encrypt", "-k", "Z", "-o", "-", "-"},
             kHi,
             0,
             kHiPairs,
             "",
             {}},
        Case{"ToAFile",
             kSample,
             {"encrypt", "-kZ", "-o", "new.enc", "hi.txt"},
             "",
             0,
             "",
             "",
             {{"new.enc", kHiPairs}}},
        Case{"KeysCombine",
             kSample,
             {"encrypt", "-k", "A", "--key", "B", "hi.txt"},
             "",
             0,
             kHiPairsAB,
             "",
             {}},
        Case{"BadMarkerFoundLateLeavesTheEarlierFile",
             {{"old.txt", "old"}, {"long.enc", long_with_bad_marker()}},
             {"decrypt", "-k", "Z", "-f", "-o", "old.txt", "long.enc"},
             "",
             1,
             "",
             "belzanthor: long.enc: not an encrypted file (byte 70001 is not a marker)\n",
             {{"old.txt", "old"}}},
        Case{"ToADeviceEveryMarkerIsCheckedFirst",
             {{"long.enc", long_with_bad_marker()}},
             {"decrypt", "-k", "Z", "-o", "/dev/full", "long.enc"},
             "",
             1,
             "",
             "belzanthor: long.enc: not an encrypted file (byte 70001 is not a marker)\n",
             {}},
        Case{"ToStandardOutputEveryMarkerIsCheckedFirst",
             {{"long.enc", long_with_bad_marker()}},
             {"decrypt", "-k", "Z", "long.enc"},
             "",
             1,
             "",
             "belzanthor: long.enc: not an encrypted file (byte 70001 is not a marker)\n",
             {}},
        Case{"CombinedKey",
             kSample,
             {"encrypt", "--combined-key", "0x5a", "hi.txt"},
             "",
             0,
             kHiPairs,
             "",
             {}},
        Case{"CombinedKeyWithEquals",
             kSample,
             {"encrypt", "--combined-key=03", "hi.txt"},
             "",
             0,
             kHiPairsAB,
             "",
             {}},
        Case{"KeyFile",
             {{"keys", "Alpha\r\nBeta\n"}, {"hi.txt", kHi}},
             {"encrypt", "--key-file", "keys", "hi.txt"},
             "",
             0,
             kHiPairsAB,
             "",
             {}},
        Case{"ControlCharactersOfAKeyAreNotTaken",
             kSample,
             {"encrypt", "-k", "\x01\x1bZ", "hi.txt"},
             "",
             0,
             kHiPairs,
             "",
             {}},
        Case{"CarriageReturnsDroppedAtACtrlZTheEnd",
             {},
             {"encrypt", "--dos-text", "-k", "Z"},
             "Hi\r\n\x1a"
             "rest",
             0,
             kHiPairs,
             "",
             {}},
        Case{"Utf8InCodePage437Out",
             {},
             {"encrypt", "-k", "Z", "--utf8"},
             "\xc3\xa9\n",
             0,
             kAcutePairs,
             "",
             {}},
        Case{"Utf8RefusesWhatCodePage437Lacks",
             {},
             {"encrypt", "-k", "Z", "--utf8", "-o", "x.enc"},
             "ab\nc\xe2\x82\xac\n",
             1,
             "",
             "belzanthor: standard input: line 2, column 2: U+20AC is not in code page 437\n",
             {{"x.enc", std::nullopt}}},
        Case{"Utf8RefusesBytesThatAreNotUtf8",
             {},
             {"encrypt", "-k", "Z", "--utf8"},
             "a\xff",
             1,
             "",
             "belzanthor: standard input: line 1, column 2: not UTF-8\n",
             {}},
        Case{"Utf8RefusesACharacterCutShort",
             {},
             {"encrypt", "-k", "Z", "--utf8"},
             "a\xc3",
             1,
             "",
             "belzanthor: standard input: line 1, column 2: not UTF-8\n",
             {}},
        Case{"Utf8ReadAsDosText",
             {},
             {"encrypt", "-k", "Z", "--utf8", "--dos-text"},
             "\xc3\r\xa9\r\n\x1a\xff",
             0,
             kAcutePairs,
             "",
             {}},
        Case{"OverItsOwnInput",
             kSample,
             {"encrypt", "-k", "Z", "-f", "-o", "hi.txt", "hi.txt"},
             "",
             0,
             "",
             "",
             {{"hi.txt", kHiPairs}}},
        Case{"IntoAFolder",
             kSample,
             {"encrypt", "-k", "Z", "-O", "out", "hi.txt", "two.enc"},
             "",
             1,
             "",
             "belzanthor: two.enc: skipped: already ends in .enc\n",
             {{"out/hi.txt.enc", kHiPairs}, {"out/two.enc.enc", std::nullopt}}},
        Case{"OutputIsAFolder",
             kSample,
             {"encrypt", "-k", "Z", "-o", "out/", "hi.txt"},
             "",
             1,
             "",
             "belzanthor: out/: cannot write: Is a directory\n",
             {}},
        Case{"TwoInputsOfOneNameTheSecondRefused",
             [] {
               Files files = kSample;
               files["a/"] = "";
               files["a/hi.txt"] = "Yo\n";
               return files;
             }(),
             {"encrypt", "-k", "Z", "-O", "out", "hi.txt", "a/hi.txt"},
             "",
             1,
             "",
             "belzanthor: a/hi.txt: skipped: out/hi.txt.enc is already the output of hi.txt\n",
             {{"out/hi.txt.enc", kHiPairs}}},
        Case{"MissingInputTheOthersStillDone",
             kSample,
             {"encrypt", "-k", "Z", "-O", "out", "nofile", "hi.txt"},
             "",
             1,
             "",
             "belzanthor: nofile" + kNoFile,
             {{"out/hi.txt.enc", kHiPairs}, {"out/nofile.enc", std::nullopt}}}),
    [](const auto& test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Decrypt, CommandLine,
    ::testing::Values(
        Case{"FileWithDosLineEnds",
             kSample,
             {"decrypt", "-k", "Z", "hi.enc"},
             "",
             0,
             "Hi\r\n",
             "",
             {}},
        Case{"LineFeedsAlone",
             kSample,
             {"decrypt", "-k", "Z", "--lf", "hi.enc"},
             "",
             0,
             kHi,
             "",
             {}},
        Case{"StandardInput", {}, {"decrypt", "-k", "Z"}, kHiPairs, 0, "Hi\r\n", "", {}},
        Case{"OddLastByteAndAddedLineEndIgnored",
             {},
             {"decrypt", "-k", "Z"},
             kHiPairs + "\r\n",
             0,
             "Hi\r\n",
             "",
             {}},
        Case{"Utf8", {}, {"decrypt", "-k", "Z", "--utf8"}, kAcutePairs, 0, "\xc3\xa9\r\n", "", {}},
        Case{"BadMarkerNothingWritten",
             kSample,
             {"decrypt", "-k", "Z", "bad.enc"},
             "",
             1,
             "",
             "belzanthor: bad.enc: not an encrypted file (byte 3 is not a marker)\n",
             {}},
        Case{"BadLastMarker",
             {{"letters.enc", letters_with_bad_last_marker()}},
             {"decrypt", "-k", "Z", "-o", "letters.txt", "letters.enc"},
             "",
             1,
             "",
             "belzanthor: letters.enc: not an encrypted file (byte 2047 is not a marker)\n",
             {{"letters.txt", std::nullopt}}},
        Case{"BadMarkerOnAPipeLeavesNoFile",
             {{"old.txt", "old"}},
             {"decrypt", "-k", "Z", "-f", "-o", "old.txt"},
             long_with_bad_marker(),
             1,
             "",
             "belzanthor: standard input: not an encrypted file (byte 70001 is not a marker)\n",
             {{"old.txt", "old"}}},
        Case{"CombinedKey",
             kSample,
             {"decrypt", "--combined-key", "0x5A", "--lf", "hi.enc"},
             "",
             0,
             kHi,
             "",
             {}},
        Case{"FolderIntoFolder",
             kSample,
             {"decrypt", "-k", "Z", "--lf", "-O", "out/", "hi.enc", "bad.enc", "two.enc"},
             "",
             1,
             "",
             "belzanthor: bad.enc: not an encrypted file (byte 3 is not a marker)\n",
             {{"out/hi", kHi}, {"out/two", kHi + kHi}, {"out/bad", std::nullopt}}},
        Case{"OneNameTwiceEvenWhenTheFirstFailed",
             kSample,
             {"decrypt", "-k", "Z", "-O", "out", "nofile/hi.enc", "hi.enc", "two.enc"},
             "",
             1,
             "",
             "belzanthor: nofile/hi.enc: cannot open: No such file or directory\n"
             "belzanthor: hi.enc: skipped: out/hi is already the output of nofile/hi.enc\n",
             {{"out/hi", std::nullopt}, {"out/two", "Hi\r\nHi\r\n"}}},
        Case{"OverItsOwnInput",
             kSample,
             {"decrypt", "-k", "Z", "-f", "-o", "hi.enc", "hi.enc"},
             "",
             0,
             "",
             "",
             {{"hi.enc", "Hi\r\n"}}},
        Case{"MissingFile",
             kSample,
             {"decrypt", "-k", "Z", "nofile.enc"},
             "",
             1,
             "",
             "belzanthor: nofile.enc" + kNoFile,
             {}}),
    [](const auto& test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Check, CommandLine,
    ::testing::Values(Case{"EveryFileEncrypted",
                           kSample,
                           {"check", "hi.enc", "two.enc"},
                           "",
                           0,
                           "hi.enc: encrypted, 3 characters\ntwo.enc: encrypted, 6 characters\n",
                           "",
                           {}},
                      Case{"OneNot",
                           kSample,
                           {"check", "hi.enc", "bad.enc", "nofile", "hi.txt"},
                           "",
                           1,
                           "hi.enc: encrypted, 3 characters\nbad.enc: not an encrypted file (byte "
                           "3 is not a marker)\n"
                           "hi.txt: not an encrypted file (byte 1 is not a marker)\n",
                           "belzanthor: nofile" + kNoFile,
                           {}},
                      Case{"EmptyFileHoldsNoCharacters",
                           {{"empty.enc", ""}},
                           {"check", "empty.enc"},
                           "",
                           0,
                           "empty.enc: encrypted, 0 characters\n",
                           "",
                           {}},
                      Case{"PastTheFirstBlock",
                           {{"long.enc", long_with_bad_marker()}},
                           {"check", "long.enc"},
                           "",
                           1,
                           "long.enc: not an encrypted file (byte 70001 is not a marker)\n",
                           "",
                           {}},
                      Case{"StandardInput",
                           {},
                           {"check", "-"},
                           kHiPairs,
                           0,
                           "standard input: encrypted, 3 characters\n",
                           "",
                           {}},
                      Case{"AFolder",
                           kSample,
                           {"check", "out"},
                           "",
                           1,
                           "",
                           "belzanthor: out: cannot open: Is a directory\n",
                           {}}),
    [](const auto& test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Usage, CommandLine,
    ::testing::Values(
        Case{"Version", {}, {"--version"}, "", 0, "belzanthor 2.0\n", "", {}},
        Case{"ShortVersion", {}, {"-V"}, "", 0, "belzanthor 2.0\n", "", {}},
        Case{"SuffixWithoutOutputDir",
             kSample,
             {"encrypt", "-k", "Z", "-S", ".x", "hi.txt"},
             "",
             2,
             "",
             "~-S names the outputs under -O: give -O too",
             {}},
        Case{"SuffixWithOutputOnly",
             kSample,
             {"decrypt", "-k", "Z", "--suffix=.x", "-o", "back.txt", "hi.enc"},
             "",
             2,
             "",
             "~-S names the outputs under -O: give -O too",
             {}},
        Case{"UnknownCommand", {}, {"frob"}, "", 2, "", "~unknown command frob", {}},
        Case{"UnknownOption",
             kSample,
             {"encrypt", "-k", "Z", "--frob", "hi.txt"},
             "",
             2,
             "",
             "~--frob",
             {}},
        Case{"OptionOfAnotherCommand",
             kSample,
             {"encrypt", "-k", "Z", "--lf", "hi.txt"},
             "",
             2,
             "",
             "~--lf",
             {}},
        Case{"MissingArgument", {}, {"decrypt", "-k"}, "", 2, "", "~-k needs an argument", {}},
        Case{"FlagWithArgument",
             {},
             {"decrypt", "--lf=yes", "-k", "Z"},
             "",
             2,
             "",
             "~--lf takes no argument",
             {}},
        Case{"SeveralFilesWithoutFolder",
             kSample,
             {"decrypt", "-k", "Z", "hi.enc", "two.enc"},
             "",
             2,
             "",
             "~-O",
             {}},
        Case{"OutputAndFolder",
             kSample,
             {"decrypt", "-k", "Z", "-o", "x", "-O", "out", "hi.enc"},
             "",
             2,
             "",
             "~-o and -O",
             {}},
        Case{"StandardInputIntoFolder",
             kSample,
             {"decrypt", "-k", "Z", "-O", "out"},
             "",
             2,
             "",
             "~standard input",
             {}},
        Case{"CheckWithoutFilesReadsStandardInput",
             {},
             {"check"},
             kHiPairs,
             0,
             "standard input: encrypted, 3 characters\n",
             "",
             {}},
        // -r passes over what is not encrypted inside a folder only: a file
        // named, or standard input, is reported as without -r.
        Case{"CheckTreeReportsANamedFile",
             kSample,
             {"check", "-r", "hi.txt", "out"},
             "",
             1,
             "hi.txt: not an encrypted file (byte 1 is not a marker)\n",
             "",
             {}},
        Case{"CheckTreeReportsStandardInput",
             {},
             {"check", "-r"},
             kHi,
             1,
             "standard input: not an encrypted file (byte 1 is not a marker)\n",
             "",
             {}},
        Case{"RecoverTreeReportsANamedFile",
             kSample,
             {"recover", "-r", "hi.txt", "out"},
             "",
             1,
             "",
             "belzanthor: hi.txt: not an encrypted file (byte 1 is not a marker)\n",
             {}},
        Case{"CheckQuietSaysNothing", kSample, {"check", "-q", "hi.enc"}, "", 0, "", "", {}},
        Case{"CheckQuietSaysNothingOfABadFile",
             kSample,
             {"check", "-q", "hi.enc", "bad.enc"},
             "",
             1,
             "",
             "",
             {}},
        Case{"CheckQuietStillSaysWhatItCannotRead",
             kSample,
             {"check", "-q", "nofile"},
             "",
             1,
             "",
             "belzanthor: nofile" + kNoFile,
             {}},
        Case{"OneCharacter",
             {{"a.enc", "A0"}},
             {"check", "a.enc"},
             "",
             0,
             "a.enc: encrypted, 1 character\n",
             "",
             {}},
        Case{"RecoverTwoFilesToOneOutput",
             kSample,
             {"recover", "-o", "out.txt", "hi.enc", "two.enc"},
             "",
             2,
             "",
             "~-o takes one file",
             {}},
        Case{"RecoverTreeToOneOutput",
             kSample,
             {"recover", "-r", "-o", "out.txt", "."},
             "",
             2,
             "",
             "~-o takes one file",
             {}},
        Case{"CombinedKeyTooLarge",
             kSample,
             {"decrypt", "--combined-key", "0x100", "hi.enc"},
             "",
             2,
             "",
             "~0x100",
             {}},
        Case{"TwoKindsOfKey",
             kSample,
             {"decrypt", "-k", "Z", "--combined-key", "1", "hi.enc"},
             "",
             2,
             "",
             "~one way",
             {}},
        Case{"SixteenKeys",
             kSample,
             {"decrypt", "-k", "a", "-k", "a", "-k", "a", "-k", "a", "-k",    "a", "-k",
              "a",       "-k", "a", "-k", "a", "-k", "a", "-k", "a", "-k",    "a", "-k",
              "a",       "-k", "a", "-k", "a", "-k", "a", "-k", "a", "hi.enc"},
             "",
             2,
             "",
             "~1 to 15 keys",
             {}},
        Case{"EmptyKey", kSample, {"decrypt", "-k", "", "hi.enc"}, "", 2, "", "~1 to 79", {}},
        Case{"KeyOfEightyCharacters",
             kSample,
             {"decrypt", "-k", std::string(80, 'k'), "hi.enc"},
             "",
             2,
             "",
             "~1 to 79",
             {}},
        Case{"KeyOfSeventyNine",
             kSample,
             {"decrypt", "-k", "Z" + std::string(78, 'k'), "--lf", "hi.enc"},
             "",
             0,
             kHi,
             "",
             {}},
        Case{"EmptyKeyFile",
             {{"keys", ""}, {"hi.enc", kHiPairs}},
             {"decrypt", "--key-file", "keys", "hi.enc"},
             "",
             2,
             "",
             "~keys: give 1 to 15",
             {}},
        Case{"ATabInAKeyFile",
             {{"keys", "Alpha\n\t\n"}, {"hi.enc", kHiPairs}},
             {"decrypt", "--key-file", "keys", "hi.enc"},
             "",
             2,
             "",
             "belzanthor: keys: line 2: a Tab is no key the dialogue takes (characters 32 to 127 "
             "only)\n",
             {}},
        Case{"ANulInAKeyFile",
             {{"keys", std::string("\r\nAl\0pha\r\n", 10)}, {"hi.enc", kHiPairs}},
             {"decrypt", "--key-file", "keys", "hi.enc"},
             "",
             2,
             "",
             "~keys: line 2: byte 0x00 is no key the dialogue takes",
             {}},
        Case{"AnAccentedLetterInAKeyFile",
             {{"keys", "\xc3\xa9\n"}, {"hi.enc", kHiPairs}},
             {"decrypt", "--key-file", "keys", "hi.enc"},
             "",
             2,
             "",
             "~keys: line 1: byte 0xC3 is no key the dialogue takes",
             {}},
        Case{"KeyFileLargerThanFifteenKeysNeed",
             {{"keys", std::string(4097, 'k')}, {"hi.enc", kHiPairs}},
             {"decrypt", "--key-file", "keys", "hi.enc"},
             "",
             2,
             "",
             "~keys: too large for a key file (more than 4096 bytes)",
             {}},
        Case{"EndlessKeyFile",
             kSample,
             {"decrypt", "--key-file", "/dev/zero", "hi.enc"},
             "",
             2,
             "",
             "~/dev/zero: too large for a key file",
             {}},
        Case{"MissingKeyFile",
             kSample,
             {"decrypt", "--key-file", "nokeys", "hi.enc"},
             "",
             2,
             "",
             "~nokeys",
             {}},
        Case{"KeyFileOnStandardInput",
             kSample,
             {"decrypt", "--key-file", "-", "--lf", "hi.enc"},
             "Z\n",
             0,
             kHi,
             "",
             {}},
        Case{"KeyFileAndDataBothOnStandardInput",
             kSample,
             {"decrypt", "--key-file", "-"},
             "Z\n",
             2,
             "",
             "~the data cannot come from there too",
             {}},
        Case{"KeyFileAndDashBothOnStandardInput",
             kSample,
             {"encrypt", "--key-file=-", "-o", "x.enc", "-"},
             "Z\n",
             2,
             "",
             "~the data cannot come from there too",
             {{"x.enc", std::nullopt}}},
        Case{"EmptyKeyFileOnStandardInput",
             kSample,
             {"decrypt", "--key-file", "-", "hi.enc"},
             "",
             2,
             "",
             "belzanthor: standard input: give 1 to 15 keys, not 0\n",
             {}},
        Case{"NoKeyAndNoTerminal", kSample, {"decrypt", "hi.enc"}, "", 2, "", "~no terminal", {}}),
    [](const auto& test) { return std::string(test.param.name); });

// A save that a killed run left part way is told on standard error at the
// next start, whatever the command; its record is kept until the report
// reaches a terminal, so that a run whose standard error is a pipe or a
// file tells it again.
TEST(CommandLineStart, TellsOfAnInterruptedSaveUntilATerminalHasShownIt) {
  StateFolder state;
  TempDir dir;
  write_bytes(dir / ".t.enc.Ab12cd", "old");
  write_bytes(dir / "t.enc", "torn");
  state.leave_record("ready", dir / "t.enc", dir / ".t.enc.Ab12cd");
  const std::string told = "belzanthor: an interrupted save of " + (dir / "t.enc") +
                           " left it torn; its old contents are in " + (dir / ".t.enc.Ab12cd") +
                           "\n";
  const ProgramResult first = run_program({"--version"}, "", dir.path());
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.err, told);
  const ProgramResult second = run_program({"--version"}, "", dir.path());
  EXPECT_EQ(second.err, told);
  EXPECT_EQ(read_bytes(dir / ".t.enc.Ab12cd"), "old");
}

const std::string kExists = ": already exists; not overwritten (-f overwrites it)\n";

// Outputs that are there already, and the names -O gives, as gzip has them.
INSTANTIATE_TEST_SUITE_P(
    Outputs, CommandLine,
    ::testing::Values(
        Case{"MissingOutputFolderToldOnce",
             kSample,
             {"encrypt", "-k", "Z", "-O", "nodir", "hi.txt", "two.enc", "bad.enc"},
             "",
             1,
             "",
             "belzanthor: nodir: cannot write into it (-O): No such file or directory\n",
             {{"nodir", std::nullopt}}},
        Case{"OutputFolderThatIsAFileToldOnce",
             kSample,
             {"decrypt", "-k", "Z", "-O", "hi.txt", "hi.enc", "two.enc"},
             "",
             1,
             "",
             "belzanthor: hi.txt: cannot write into it (-O): Not a directory\n",
             {{"hi.txt", kHi}}},
        Case{"MissingOutputFolderToldBeforeTheKeys",
             kSample,
             {"decrypt", "-O", "nodir", "hi.enc"},
             "",
             1,
             "",
             "belzanthor: nodir: cannot write into it (-O): No such file or directory\n",
             {}},
        Case{"ExistingOutputRefused",
             kSample,
             {"encrypt", "-k", "Z", "-o", "two.enc", "hi.txt"},
             "",
             1,
             "",
             "belzanthor: two.enc" + kExists,
             {{"two.enc", kHiPairs + kHiPairs}}},
        Case{"ForceReplaces",
             kSample,
             {"encrypt", "-fk", "Z", "-o", "two.enc", "hi.txt"},
             "",
             0,
             "",
             "",
             {{"two.enc", kHiPairs}}},
        Case{"LongForceReplaces",
             kSample,
             {"decrypt", "--force", "-k", "Z", "-o", "hi.txt", "two.enc"},
             "",
             0,
             "",
             "",
             {{"hi.txt", "Hi\r\nHi\r\n"}}},
        Case{"OntoItsInputNeedsForce",
             kSample,
             {"encrypt", "-k", "Z", "-o", "hi.txt", "hi.txt"},
             "",
             1,
             "",
             "belzanthor: hi.txt" + kExists,
             {{"hi.txt", kHi}}},
        Case{"ExistingThroughALinkRefused",
             {{"hi.txt", kHi}, {"old", "old"}, {"link->old", ""}},
             {"encrypt", "-k", "Z", "-o", "link", "hi.txt"},
             "",
             1,
             "",
             "belzanthor: link" + kExists,
             {{"old", "old"}}},
        // A link that leads nowhere is a name taken, as gzip's exclusive
        // create finds it: no file appears where it points.
        Case{"ADanglingLinkRefused",
             {{"hi.txt", kHi}, {"link->gone", ""}},
             {"encrypt", "-k", "Z", "-o", "link", "hi.txt"},
             "",
             1,
             "",
             "belzanthor: link" + kExists,
             {{"gone", std::nullopt}}},
        Case{"ADanglingLinkInTheOutputFolderRefused",
             {{"hi.enc", kHiPairs}, {"out/", ""}, {"out/hi->../gone", ""}},
             {"decrypt", "-k", "Z", "-O", "out", "hi.enc"},
             "",
             1,
             "",
             "belzanthor: out/hi" + kExists,
             {{"gone", std::nullopt}}},
        Case{"ADanglingLinkFollowedWithForce",
             {{"hi.txt", kHi}, {"link->gone", ""}},
             {"encrypt", "-f", "-k", "Z", "-o", "link", "hi.txt"},
             "",
             0,
             "",
             "",
             {{"gone", kHiPairs}}},
        Case{"ADeviceIsNoFileToReplace",
             kSample,
             {"encrypt", "-k", "Z", "-o", "/dev/null", "hi.txt"},
             "",
             0,
             "",
             "",
             {}},
        Case{"FolderOverTheInputsRefused",
             {{"hi.enc", kHiPairs}, {"hi", "old"}},
             {"decrypt", "-k", "Z", "-O", ".", "hi.enc"},
             "",
             1,
             "",
             "belzanthor: ./hi" + kExists,
             {{"hi", "old"}, {"hi.enc", kHiPairs}}},
        Case{"FolderOverTheInputsForced",
             {{"hi.enc", kHiPairs}, {"hi", "old"}},
             {"decrypt", "-f", "-k", "Z", "-O", ".", "hi.enc"},
             "",
             0,
             "",
             "",
             {{"hi", "Hi\r\n"}, {"hi.enc", kHiPairs}}},
        Case{"OneExistingTheOthersStillDone",
             {{"a.txt", kHi}, {"b.txt", kHi}, {"out/", ""}, {"out/a.txt.enc", "old"}},
             {"encrypt", "-k", "Z", "-O", "out", "a.txt", "b.txt"},
             "",
             1,
             "",
             "belzanthor: out/a.txt.enc" + kExists,
             {{"out/a.txt.enc", "old"}, {"out/b.txt.enc", kHiPairs}}},
        Case{"EncryptionAddsTheSuffix",
             kSample,
             {"encrypt", "-k", "Z", "-O", ".", "hi.txt"},
             "",
             0,
             "",
             "",
             {{"hi.txt.enc", kHiPairs}}},
        Case{"DecryptionTakesItOff",
             kSample,
             {"decrypt", "--lf", "-k", "Z", "-O", "out", "hi.enc", "two.enc"},
             "",
             0,
             "",
             "",
             {{"out/hi", kHi}, {"out/two", kHi + kHi}}},
        Case{"AnotherSuffix",
             kSample,
             {"encrypt", "-k", "Z", "-S", ".blz", "-O", "out", "hi.txt"},
             "",
             0,
             "",
             "",
             {{"out/hi.txt.blz", kHiPairs}}},
        Case{"AnotherSuffixTakenOff",
             {{"hi.blz", kHiPairs}, {"out/", ""}},
             {"decrypt", "--lf", "-k", "Z", "--suffix=.blz", "-O", "out", "hi.blz"},
             "",
             0,
             "",
             "",
             {{"out/hi", kHi}}},
        Case{"DecryptionWithoutTheSuffixSkipped",
             {{"hi.txt", kHi}, {"hi.enc", kHiPairs}, {"out/", ""}},
             {"decrypt", "-k", "Z", "-O", "out", "hi.txt", "hi.enc"},
             "",
             1,
             "",
             "belzanthor: hi.txt: skipped: does not end in .enc (-S names the suffix)\n",
             {{"out/hi", "Hi\r\n"}, {"out/hi.txt", std::nullopt}}},
        Case{"TheSuffixAloneIsNoName",
             {{"enc", kHiPairs}, {"out/", ""}},
             {"decrypt", "-k", "Z", "-S", "enc", "-O", "out", "enc"},
             "",
             1,
             "",
             "belzanthor: enc: skipped: does not end in enc (-S names the suffix)\n",
             {}},
        Case{"NamedOutputNeedsNoSuffix",
             {{"secret", kHiPairs}},
             {"decrypt", "--lf", "-k", "Z", "-o", "plain", "secret"},
             "",
             0,
             "",
             "",
             {{"plain", kHi}}},
        Case{"EmptySuffix",
             kSample,
             {"encrypt", "-k", "Z", "-S", "", "-O", "out", "hi.txt"},
             "",
             2,
             "",
             "~bad argument for -S",
             {}},
        Case{"SuffixWithASlash",
             kSample,
             {"encrypt", "-k", "Z", "--suffix", "/x", "-O", "out", "hi.txt"},
             "",
             2,
             "",
             "~bad argument for --suffix: /x",
             {}},
        Case{"RecoverOntoAnExistingFile",
             {{"hi.enc", kHiPairs}, {"found.txt", "old"}},
             {"recover", "-q", "-o", "found.txt", "hi.enc"},
             "",
             1,
             "",
             "belzanthor: found.txt" + kExists,
             {{"found.txt", "old"}}}),
    [](const auto& test) { return std::string(test.param.name); });

// The options read as getopt_long reads them: bundled, glued, shortened
// while unambiguous, and ended by --.
INSTANTIATE_TEST_SUITE_P(
    GetoptForms, CommandLine,
    ::testing::Values(
        Case{"BundledShortOptions",
             kSample,
             {"decrypt", "-qk", "Z", "--lf", "hi.enc"},
             "",
             0,
             kHi,
             "",
             {}},
        Case{"BundledWithGluedArgument",
             kSample,
             {"decrypt", "-qkZ", "--lf", "hi.enc"},
             "",
             0,
             kHi,
             "",
             {}},
        Case{"LongOptionWithEquals",
             kSample,
             {"decrypt", "--key=Z", "--lf", "-q", "hi.enc"},
             "",
             0,
             kHi,
             "",
             {}},
        Case{"ShortenedLongOptions",
             kSample,
             {"decrypt", "--ke=Z", "--l", "--qu", "hi.enc"},
             "",
             2,
             "",
             "~option --ke is ambiguous (--key, --key-file)",
             {}},
        Case{"ShortenedUnambiguously",
             kSample,
             {"decrypt", "--key", "Z", "--l", "--qu", "--u", "hi.enc"},
             "",
             0,
             kHi,
             "",
             {}},
        Case{"AmbiguousShortening",
             kSample,
             {"decrypt", "-k", "Z", "--o", "x", "hi.enc"},
             "",
             2,
             "",
             "belzanthor: option --o is ambiguous (--output, --output-dir) "
             "(see belzanthor --help)\n",
             {}},
        Case{"OptionsAfterFiles",
             kSample,
             {"decrypt", "hi.enc", "-k", "Z", "--lf"},
             "",
             0,
             kHi,
             "",
             {}},
        Case{"DoubleDashEndsOptions",
             {{"-q", kHiPairs}},
             {"decrypt", "-k", "Z", "--lf", "--", "-q"},
             "",
             0,
             kHi,
             "",
             {}},
        Case{"UnknownInABundle",
             kSample,
             {"decrypt", "-qx", "hi.enc"},
             "",
             2,
             "",
             "belzanthor: unknown option -x for decrypt (see belzanthor --help)\n",
             {}},
        Case{"UnknownLongWithValue",
             kSample,
             {"check", "--key=a", "hi.enc"},
             "",
             2,
             "",
             "belzanthor: unknown option --key for check (see belzanthor --help)\n",
             {}},
        Case{"ShortenedFlagWithArgument",
             kSample,
             {"decrypt", "--qu=1", "-k", "Z", "hi.enc"},
             "",
             2,
             "",
             "~option --quiet takes no argument",
             {}},
        Case{"LongMissingArgument",
             kSample,
             {"decrypt", "hi.enc", "--key"},
             "",
             2,
             "",
             "~option --key needs an argument",
             {}},
        Case{"BadGluedNumber",
             kSample,
             {"recover", "-n0", "hi.enc"},
             "",
             2,
             "",
             "~bad argument for -n: 0",
             {}},
        Case{"ShortenedVersion", {}, {"--vers"}, "", 0, "belzanthor 2.0\n", "", {}},
        Case{"VersionWithMore", {}, {"--version", "x"}, "", 2, "", "~unexpected x", {}},
        Case{"UnknownProgramOption",
             {},
             {"--frob"},
             "",
             2,
             "",
             "~unknown option --frob for belzanthor",
             {}}),
    [](const auto& test) { return std::string(test.param.name); });

// recover with no FILE ranks what standard input holds, as a named file.
TEST(CommandLineRecover, ReadsStandardInputWithNoFile) {
  TempDir dir;
  std::string pairs;
  for (int i = 0; i < 40; ++i) pairs += kHiPairs;
  write_bytes(dir / "hi.enc", pairs);
  const ProgramResult named = run_program({"recover", "-q", "hi.enc"}, "", dir.path());
  ASSERT_EQ(named.status, 0) << named.err;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"recover", "-q"}, {"recover", "-q", "-"}}) {
    const ProgramResult piped = run_program(args, pairs, dir.path());
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, named.out);
  }
}

TEST(CommandLineHelp, PrintsUsageForTheProgramAndEachCommand) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"encrypt", "--help"}, {"check", "-h"}}) {
    const ProgramResult result = run_program(args, "", dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with("Usage: belzanthor")) << result.out;
    for (const char* option :
         {"--key", "--key-file", "--combined-key", "--output-dir", "--lf", "--utf8", "--quiet"}) {
      EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(result.err, "");
    // Every line fits the 80 columns of the terminal it is read on.
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
}

}  // namespace
}  // namespace belz::testing

namespace belz::testing {
namespace {

// Standard output appended to the input would have the run read what it
// writes for ever: refused, for encryption and decryption alike.
TEST(CommandLineOutput, StandardOutputOntoTheInputIsRefused) {
  TempDir dir;
  write_bytes(dir / "hi.txt", kHi);
  write_bytes(dir / "hi.enc", kHiPairs);
  for (const std::string& run : {std::string("encrypt -k Z hi.txt >> hi.txt"),
                                 std::string("decrypt -k Z hi.enc >> hi.enc")}) {
    const std::string command = "cd " + shell_quote(dir.path().string()) + " && " +
                                shell_quote(program_path()) + " " + run + " 2> err";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << run;
    EXPECT_NE(read_bytes(dir / "err").find("is standard output too"), std::string::npos) << run;
  }
  EXPECT_EQ(read_bytes(dir / "hi.txt"), kHi);
  EXPECT_EQ(read_bytes(dir / "hi.enc"), kHiPairs);
}

}  // namespace
}  // namespace belz::testing

namespace belz::testing {
namespace {

// A command that reads standard input or writes standard output when the
// caller closed it: one line, exit 1, nothing written, no hang, as cat
// does with EBADF.
struct ClosedCase {
  const char* name;
  int closed;
  std::vector<std::string> args;
  std::string err;
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

const std::string kNoInput = "belzanthor: standard input: cannot read: Bad file descriptor\n";
const std::string kNoOutput = "belzanthor: standard output: cannot write: Bad file descriptor\n";
const std::string kNoTerminal = "belzanthor: standard input and output must be a terminal\n";
// An age recipient of age-keygen's; only its form matters here.
const std::string kRecipient = "age19fua30t3jgkd72tyn44nyuxg3kh8meh98te2hyhv68eakgfmm53sypjvd0";

class ClosedDescriptor : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedDescriptor, FailsWithOneLine) {
  const ClosedCase& c = GetParam();
  TempDir dir;
  write_bytes(dir / "hi.txt", kHi);
  write_bytes(dir / "hi.enc", kHiPairs);
  const ProgramResult result = run_program_closing(c.args, c.closed, dir.path());
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"hi.enc", "hi.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Standard, ClosedDescriptor,
    ::testing::Values(
        ClosedCase{"EncryptFromClosedInput", 0, {"encrypt", "-k", "Z"}, kNoInput},
        ClosedCase{
            "EncryptToAFileFromClosedInput", 0, {"encrypt", "-k", "Z", "-o", "new.enc"}, kNoInput},
        ClosedCase{"DecryptFromClosedInput", 0, {"decrypt", "-k", "Z", "-"}, kNoInput},
        ClosedCase{"CheckFromClosedInput", 0, {"check", "-"}, kNoInput},
        ClosedCase{"RecoverFromClosedInput", 0, {"recover", "-"}, kNoInput},
        ClosedCase{"EncryptToClosedOutput", 1, {"encrypt", "-k", "Z", "hi.txt"}, kNoOutput},
        ClosedCase{"DecryptToClosedOutput", 1, {"decrypt", "-k", "Z", "hi.enc"}, kNoOutput},
        ClosedCase{"CheckToClosedOutput", 1, {"check", "hi.enc"}, kNoOutput},
        ClosedCase{"RecoverToClosedOutput", 1, {"recover", "hi.enc"}, kNoOutput},
        ClosedCase{"UpgradeToClosedOutput",
                   1,
                   {"upgrade", "-k", "Z", "-r", kRecipient, "-o", "-", "hi.enc"},
                   kNoOutput},
        ClosedCase{"HelpToClosedOutput", 1, {"--help"}, kNoOutput},
        ClosedCase{"VersionToClosedOutput", 1, {"--version"}, kNoOutput},
        ClosedCase{"FullScreenWithClosedInput", 0, {}, kNoTerminal},
        ClosedCase{"FullScreenWithClosedOutput", 1, {}, kNoTerminal}),
    [](const auto& test) { return std::string(test.param.name); });

// With standard error closed there is nowhere to say why, but the run
// still fails rather than write its messages into a file of its own.
TEST(ClosedDescriptor, ClosedErrorStillFails) {
  TempDir dir;
  const ProgramResult result = run_program_closing({"check", "missing.enc"}, 2, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(dir.names().empty());
}

}  // namespace
}  // namespace belz::testing

namespace belz::testing {
namespace {

// Zeros into the FIFO until the run is over; how many bytes went in. A
// reader of the test's own holds the FIFO open from the start, so that the
// program never finds it without a writer, and is never read: all that
// went in beyond the pipe's buffer the program took.
std::uint64_t feed_zeros(int fd, const std::atomic<bool>& over) {
  const std::string zeros(64 * 1024, '\0');
  std::uint64_t fed = 0;
  while (!over) {
    const ssize_t put = ::write(fd, zeros.data(), zeros.size());
    if (put > 0) {
      fed += static_cast<std::uint64_t>(put);
    } else {
      pollfd ready{fd, POLLOUT, 0};
      (void)::poll(&ready, 1, 10);
    }
  }
  return fed;
}

// A FIFO is read as cat reads it: the program waits for its writer, and a
// writer that comes only then gives it its text, the very output its file
// would give.
class FifoInput : public ::testing::TestWithParam<const char*> {};

TEST_P(FifoInput, AWriterThatComesOnceTheProgramWaitsGivesItsText) {
  const std::string command = GetParam();
  TempDir dir;
  write_bytes(dir / "text", "Hi there.\nA second line.\n");
  ASSERT_EQ(run_program({"encrypt", "-q", "-k", "A", "-o", "pairs", "text"}, "", dir.path()).status,
            0);
  const std::string input = command == "encrypt" ? "text" : "pairs";
  const ProgramResult expected =
      run_program({command, "-q", "-k", "A", "-o", "expected", input}, "", dir.path());
  ASSERT_EQ(expected.status, 0) << expected.err;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const pid_t program = start_program(dir.path(), {command, "-q", "-k", "A", "-o", "out", "fifo"},
                                      nullptr, dir / "err");
  ASSERT_GT(program, 0);
  EXPECT_TRUE(eventually([program] { return program_blocked_in_poll(program); }));
  const int writer = ::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_GE(writer, 0);
  if (writer >= 0) {
    const std::string bytes = read_bytes(dir / input);
    EXPECT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(writer);
  }
  EXPECT_EQ(program_status(program), 0) << read_bytes(dir / "err");
  EXPECT_EQ(read_bytes(dir / "out"), read_bytes(dir / "expected"));
}

INSTANTIATE_TEST_SUITE_P(Commands, FifoInput, ::testing::Values("encrypt", "decrypt"),
                         [](const auto& test) { return std::string(test.param); });

// An endless key file is read no further than a little past the limit:
// what the FIFO took is the limit, one read block and the pipe's buffer.
// A bad marker is named by its offset in the file as it is, from 0, with
// the carriage returns an editor added before it counted, whichever way
// the file is read: checked, decrypted from a file or standard input,
// checked first for standard output, or sampled by recover.
TEST(CommandLineBytes, ABadMarkerIsNamedByItsOffsetInTheFile) {
  std::string far;  // a carriage return in the first block, the bad marker in the second
  for (int i = 0; i < 36000; ++i) far += "Ad";
  far.insert(10, "\r");
  far[70004] = '!';
  // Carriage returns in the first block that bring recover's sample into
  // the second, where the bad marker is.
  std::string second = std::string(2000, '\r');
  for (int i = 0; i < 33000; ++i) second += "Ad";
  second[66001] = '!';
  const struct {
    const char* name;
    std::string bytes;
    std::uint64_t byte;
    bool sampled = true;  // within the 64 KiB recover looks at
  } cases[] = {
      {"no carriage return", "A0B0CxD0", 5},
      {"a line end added between pairs", "A0\r\nB0", 4},
      {"carriage returns alone", "A\r\r0B\rx", 6},
      {"in a later block", far, 70004, false},
      {"in the second block of the sample", second, 66001},
  };
  const std::vector<std::vector<std::string>> runs = {
      {"check", "in.enc"},
      {"check", "-"},
      {"decrypt", "-k", "Z", "in.enc"},
      {"decrypt", "-k", "Z", "-o", "out.txt", "in.enc"},
      {"decrypt", "-k", "Z", "-o", "out.txt", "-"},
      {"recover", "in.enc"},
      {"recover", "-"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_bytes(dir / "in.enc", c.bytes);
    const std::string told = "byte " + std::to_string(c.byte) + " is not a marker)\n";
    for (const std::vector<std::string>& args : runs) {
      if (args[0] == "recover" && !c.sampled) continue;
      const bool piped = args.back() == "-";
      const ProgramResult result = run_program(args, piped ? c.bytes : "", dir.path());
      EXPECT_EQ(result.status, 1) << c.name << ' ' << args[0];
      EXPECT_TRUE((result.out + result.err).ends_with(told))
          << c.name << ' ' << args[0] << ' ' << args.size() << '\n'
          << result.out << result.err;
    }
  }
}

// An empty line is the key typed as Enter alone, 13, as the dialogue takes
// it: A, Enter and B act as the one byte 0x41 ^ 0x0D ^ 0x42.
TEST(KeyFile, AnEmptyLineIsEnterAlone) {
  TempDir dir;
  write_bytes(dir / "hi.txt", kHi);
  write_bytes(dir / "keys", "A\r\n\r\nB\r\n");
  const ProgramResult from_file =
      run_program({"encrypt", "--key-file", "keys", "hi.txt"}, "", dir.path());
  const ProgramResult combined =
      run_program({"encrypt", "--combined-key", "0x0e", "hi.txt"}, "", dir.path());
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  EXPECT_EQ(from_file.out, combined.out);
  write_bytes(dir / "keys", "\n");
  const ProgramResult enter_alone =
      run_program({"encrypt", "--key-file", "keys", "hi.txt"}, "", dir.path());
  EXPECT_EQ(enter_alone.out,
            run_program({"encrypt", "--combined-key", "0d", "hi.txt"}, "", dir.path()).out);
}

TEST(KeyFile, EndlessOneIsReadOnlyPastTheLimit) {
  TempDir dir;
  write_bytes(dir / "hi.enc", kHiPairs);
  const std::string fifo = dir / "keys";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int held = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(held, 0);
  ASSERT_GE(fd, 0);
  std::atomic<bool> over = false;
  std::uint64_t fed = 0;
  std::thread feeder([&] { fed = feed_zeros(fd, over); });
  const ProgramResult result =
      run_program({"decrypt", "--key-file", "keys", "hi.enc"}, "", dir.path());
  over = true;
  feeder.join();
  ::close(fd);
  ::close(held);
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_NE(result.err.find("too large for a key file"), std::string::npos) << result.err;
  EXPECT_LT(fed, 2u << 20);
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace belz::testing

namespace belz::testing {
namespace {

// A word the usage error repeats is shown as a file name is: with its
// control characters in $'...', never raw.
TEST(UsageError, RepeatsAWordSafely) {
  TempDir dir;
  for (const auto& [args, err] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"bogus\x1b[2J"}, "unknown command $'bogus\\033[2J'"},
           {{"check", "-\x07"}, "unknown option $'-\\a' for check"},
           {{"recover", "-n", "\x1b"}, "bad argument for -n: $'\\033'"}}) {
    const ProgramResult result = run_program(args, "", dir.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "belzanthor: " + err + " (see belzanthor --help)\n");
  }
}

}  // namespace
}  // namespace belz::testing
