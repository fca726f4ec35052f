// The command line's parts on their own: the key rules, the dialogue on a
// terminal, the forms of text, the messages.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "cli/keys.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "cli/runs.h"
#include "cli/scripted_prompt.h"
#include "cli/text_forms.h"
#include "text/cp437.h"

namespace belz::cli {
namespace {

// Checks the command line's helpers one at a time, without starting the program. Keys come either
// from arguments, through a table of cases, or from a dialogue driven by ScriptedPrompt, which
// fails the test if more is asked than its script holds. The text converters are fed bytes, whole
// or cut into blocks, and the messages and the progress rule are checked against tables of exact
// results. Each test builds its own prompt, converter or Io, so no state passes between tests.
struct KeysCase {
  std::vector<std::string> keys;
  int combined;  // -1: refused
};

// Prints a case as the sizes of its keys and the combined key, so that the
// listed test names stay short and the same from build to build.
void PrintTo(const KeysCase& c, std::ostream* out) {
  *out << "key sizes";
  for (const std::string& key : c.keys) *out << ' ' << key.size();
  *out << ", combined " << c.combined;
}

class CombinedKeyOf : public ::testing::TestWithParam<KeysCase> {};

TEST_P(CombinedKeyOf, TakesTheFirstCharacterTheDialogueWouldTake) {
  std::string error;
  auto key = combined_key_of(GetParam().keys, &error);
  // A refusal must come with an error text as well as no key. Zero is a valid combined key, so
  // only a negative number marks a refusal.
  if (GetParam().combined < 0) {
    EXPECT_FALSE(key.has_value());
    EXPECT_FALSE(error.empty());
  } else {
    ASSERT_TRUE(key.has_value()) << error;
    EXPECT_EQ(*key, GetParam().combined);
  }
}

// Keys are joined by XOR: 'A' ^ 'B' is 0x41 ^ 0x42 = 3, two equal keys give 0, and fifteen times
// 'b' gives 'b' again because the count is odd. The limits are tried from both sides: 79
// characters pass and 80 do not, 15 keys pass and 16 do not. An empty key is refused, though one
// holding just an untaken character counts as Enter, 13.
INSTANTIATE_TEST_SUITE_P(
    Table, CombinedKeyOf,
    ::testing::Values(KeysCase{{"Z"}, 'Z'}, KeysCase{{"Zebra"}, 'Z'}, KeysCase{{"A", "B"}, 3},
                      KeysCase{{"A", "A"}, 0}, KeysCase{{"\x7f"}, 0x7f},
                      // Control characters and bytes of 128 and more are not
                      // taken; a key with nothing taken is Enter alone.
                      KeysCase{{"\tQ"}, 'Q'}, KeysCase{{"\xc3\xa9x"}, 'x'}, KeysCase{{"\x01"}, 13},
                      KeysCase{{std::string(79, 'a')}, 'a'}, KeysCase{{std::string(80, 'a')}, -1},
                      KeysCase{{""}, -1}, KeysCase{{}, -1},
                      KeysCase{std::vector<std::string>(15, "b"), 'b'},
                      KeysCase{std::vector<std::string>(16, "b"), -1}));

// 0, 16 and x are turned down, so the question appears four times. In the first key the backspace
// neither erases the A nor shows anything: A and c give two asterisks and A stays the first
// character. The Escape in the second key is passed over in the same way.
TEST(AskKeys, AsksTheNumberUntilItFitsThenEachKeyEchoedAsAsterisks) {
  ScriptedPrompt prompt({"0", "16", "x", "2"}, "A\bc\rB\x1b\r");
  EXPECT_EQ(ask_keys(prompt), 'A' ^ 'B');
  EXPECT_TRUE(prompt.used_up());
  const std::string ask = "Enter the number of keys (1-15): ";
  EXPECT_EQ(prompt.shown, ask + ask + ask + ask + "Enter code key 1: **\nEnter code key 2: *\n");
}

TEST(AskKeys, OneKeyHasNoNumberAndEnterAloneIsAKey) {
  ScriptedPrompt prompt({"1"}, "\r");
  EXPECT_EQ(ask_keys(prompt), 13);
  EXPECT_EQ(prompt.shown, "Enter the number of keys (1-15): Enter code key : \n");
}

// The script holds no Enter: the key ends by itself at the eightieth code, which is read but gets
// no asterisk, hence 79 of them. The search for ": *" skips the number's prompt, where a letter
// follows the colon and space. "+1" is taken as 1.
TEST(AskKeys, TheEightiethCharacterEndsTheKey) {
  ScriptedPrompt prompt({"+1"}, "Q" + std::string(79, 'q'));
  EXPECT_EQ(ask_keys(prompt), 'Q');
  EXPECT_TRUE(prompt.used_up());
  EXPECT_EQ(prompt.shown.substr(prompt.shown.find(": *")), ": " + std::string(79, '*') + "\n");
}

TEST(AskKeys, TheEndOfTheInputGivesNoKey) {
  ScriptedPrompt ended_at_number({std::nullopt}, "");
  EXPECT_EQ(ask_keys(ended_at_number), std::nullopt);
  // With ends set, the prompt returns -1 after "ab" instead of failing the test. The characters
  // already typed must not be used as a key.
  ScriptedPrompt ended_in_key({"1"}, "ab", true);
  EXPECT_EQ(ask_keys(ended_in_key), std::nullopt);
}

TEST(TextForms, CodePage437AsUtf8KeepsAsciiAndControls) {
  std::string out;
  // The bytes 0x82, 0xe1 and 0xdb are é, ß and the full block in code page 437. Escape passes
  // through unchanged here, unlike in the terminal-safe form.
  text::append_as_utf8(std::string("a\n\x1b\x82\xe1\xdb", 6), out);
  EXPECT_EQ(out, "a\n\x1b\xc3\xa9\xc3\x9f\xe2\x96\x88");
}

TEST(TextForms, TerminalSafeTextHoldsNoControlBytesButLineFeedsAndTabs) {
  std::string out;
  append_terminal_safe("a\tb\n\x1b]0;x\x07\r\x9b", out);
  // Control bytes turn into the signs code page 437 draws for them: Escape a left arrow, 0x07 a
  // bullet, the return a note. 0x9b becomes the cent sign in UTF-8.
  EXPECT_EQ(out, "a\tb\n\xe2\x86\x90]0;x\xe2\x80\xa2\xe2\x99\xaa\xc2\xa2");
  for (char c : out) {
    // Where plain char is signed, bytes from 128 up would be negative and fail the comparison
    // without this cast.
    const auto code = static_cast<unsigned char>(c);
    EXPECT_TRUE(code >= 32 || c == '\n' || c == '\t') << int{code};
  }
}

TEST(TextForms, Utf8ToCodePage437AcrossBlocks) {
  Utf8ToCp437 convert;
  std::string out;
  // A block may end inside a character: é is cut after its first byte and the full block after its
  // second. The converter must keep the started bytes for the next call and still return true;
  // finish() then confirms that none are left waiting.
  EXPECT_TRUE(convert.convert("caf\xc3", out));
  EXPECT_TRUE(convert.convert("\xa9\n\xe2\x96", out));
  EXPECT_TRUE(convert.convert("\x88", out));
  EXPECT_TRUE(convert.finish());
  EXPECT_EQ(out, "caf\x82\n\xdb");
}

TEST(TextForms, Utf8ToCodePage437LeavesOutALeadingByteOrderMark) {
  const struct {
    const char* name;
    std::vector<std::string> blocks;
    std::string out;    // when taken
    std::string fault;  // else
  } cases[] = {
      {"at the start", {"\xef\xbb\xbfHi\r\n"}, "Hi\r\n", ""},
      {"split between blocks", {"\xef\xbb", "\xbf\xc3\xa9"}, "\x82", ""},
      {"counting no column",
       {"\xef\xbb\xbf\xe2\x82\xac"},
       "",
       "line 1, column 1: U+20AC is not in code page 437"},
      {"after the start",
       {"a\xef\xbb\xbf"},
       "",
       "line 1, column 2: U+FEFF is not in code page 437"},
      {"a second one",
       {"\xef\xbb\xbf\xef\xbb\xbf"},
       "",
       "line 1, column 1: U+FEFF is not in code page 437"},
  };
  for (const auto& c : cases) {
    Utf8ToCp437 convert;
    std::string out;
    bool taken = true;
    // The && stops at the first refusal, so no further block reaches a converter that has already
    // reported a fault.
    for (const std::string& block : c.blocks) taken = taken && convert.convert(block, out);
    taken = taken && convert.finish();
    EXPECT_EQ(taken, c.fault.empty()) << c.name;
    EXPECT_EQ(convert.fault(), c.fault) << c.name;
    // On a refusal the contents of out are not checked, so a caller should not rely on them.
    if (taken) {
      EXPECT_EQ(out, c.out) << c.name;
    }
  }
}

TEST(TextForms, Utf8ToCodePage437NamesWhereItStops) {
  struct Bad {
    std::string text;
    std::string fault;
  };
  // The malformed rows are an overlong zero, a surrogate after two good letters, and a
  // continuation byte with no lead. Each is refused by convert() itself, without waiting for
  // finish().
  for (const Bad& bad :
       {Bad{"ok\n\xe2\x82\xac", "line 2, column 1: U+20AC is not in code page 437"},
        Bad{"\xc0\x80", "line 1, column 1: not UTF-8"},
        Bad{"ab\xed\xa0\x80", "line 1, column 3: not UTF-8"},
        Bad{"\x80", "line 1, column 1: not UTF-8"}}) {
    Utf8ToCp437 convert;
    std::string out;
    EXPECT_FALSE(convert.convert(bad.text, out)) << bad.text;
    EXPECT_EQ(convert.fault(), bad.fault);
  }
}

TEST(Messages, TheNameComesFirst) {
  EXPECT_EQ(describe(files::Status::posix(files::Action::write, "out/", EISDIR)),
            "out/: cannot write: Is a directory");
  EXPECT_EQ(describe(files::Status::posix(files::Action::open, "a: b.txt", ENOENT)),
            "a: b.txt: cannot open: No such file or directory");
  EXPECT_EQ(describe(files::Status::refused(files::Action::write, "t", "is a terminal")),
            "t: cannot write: is a terminal");
  EXPECT_EQ(describe(files::Status::posix(files::Action::create_beside, "\x1b", EACCES)),
            "$'\\033': cannot create a file beside: Permission denied");
  EXPECT_EQ(describe(files::Status::failure("something else")), "something else");
}

// Each name with what it shows as: printable UTF-8 as it is, anything else
// whole in $'...', as ls --quoting-style=shell-escape has it.
struct ShownName {
  std::string name;
  std::string shown;
};

// A quote or backslash is escaped only when something else forces the $'...' form: "it's" stays
// bare, but with a line feed its quote gains a backslash. Inside that form valid printable UTF-8
// is kept, while control characters without a short escape and invalid bytes become octal, one
// byte at a time: 0xc2 0x9b gives \302\233.
TEST(Messages, NamesAreShownSafely) {
  for (const ShownName& c : {
           ShownName{"plain.enc", "plain.enc"},
           ShownName{"-leading dash", "-leading dash"},
           ShownName{"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
           ShownName{"it's", "it's"},
           ShownName{"\x1b]0;PWNED\x07", "$'\\033]0;PWNED\\a'"},
           ShownName{"a\nb", "$'a\\nb'"},
           ShownName{"cr\r", "$'cr\\r'"},
           ShownName{"tab\t", "$'tab\\t'"},
           ShownName{"del\x7f", "$'del\\177'"},
           ShownName{"c1\xc2\x9b", "$'c1\\302\\233'"},
           ShownName{"bad\xff", "$'bad\\377'"},
           ShownName{"overlong\xc0\xaf", "$'overlong\\300\\257'"},
           ShownName{"surrogate\xed\xa0\x80", "$'surrogate\\355\\240\\200'"},
           ShownName{"cut\xe2\x82", "$'cut\\342\\202'"},
           ShownName{"it's\n", "$'it\\'s\\n'"},
           ShownName{"back\\slash\n", "$'back\\\\slash\\n'"},
           ShownName{"\xc3\xa9\n", "$'\xc3\xa9\\n'"},
       }) {
    EXPECT_EQ(shown_name(c.name), c.shown) << c.shown;
  }
}

// Every run's progress line, upgrade's too: on a terminal's standard
// error unless quiet, and never while the output is shown on the terminal.
TEST(Progress, IsDrawnOnlyWhereItBreaksIntoNothing) {
  // The second and third rows differ only in the target: with both streams on a terminal, "-"
  // would mix the line into the shown output, while a named file leaves the terminal free for it.
  const struct {
    bool err_terminal, out_terminal, quiet;
    const char* to;
    bool shown;
  } cases[] = {
      {true, false, false, "-", true},   {true, true, false, "-", false},
      {true, true, false, "out", true},  {true, false, true, "-", false},
      {false, false, false, "-", false},
  };
  for (const auto& c : cases) {
    Io io;
    io.err_is_terminal = c.err_terminal;
    io.out_is_terminal = c.out_terminal;
    EXPECT_EQ(shows_progress(io, c.quiet, Target{c.to}), c.shown)
        << c.err_terminal << c.out_terminal << c.quiet << c.to;
  }
}

}  // namespace
}  // namespace belz::cli
