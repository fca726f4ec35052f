/*
 * Drives a Console with scripted keys and checks what its word, line and key reads return, what
 * they echo on the screen and what they leave behind. A test queues keys on a fresh Session first
 * and then makes the calls, because a read that outruns the script throws instead of waiting. Word
 * and line reads share pending text that outlives a single read, so what one leaves decides what
 * the next one gets. Key reads pass that text by and take codes from the keyboard, including those
 * an Esc check has looked at and kept.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted.h"
#include "support/test_support.h"

namespace belz::console {
namespace {

using testing::Session;

TEST(UpperCase, ChangesOnlyLowerCaseLetters) {
  EXPECT_EQ(upper_case('a'), 'A');
  EXPECT_EQ(upper_case('z'), 'Z');
  // The neighbours of both letter ranges catch an off-by-one bound: '@' and '[' enclose A to Z,
  // '`' and '{' enclose a to z. With a bound one too wide, '`' would turn into '@'.
  for (int code : {0, int{'A'}, int{'@'}, int{'['}, int{'`'}, int{'{'}, 0x85, 0xe1}) {
    EXPECT_EQ(upper_case(static_cast<unsigned char>(code)), code) << code;
  }
}

// What a sequence of reads gets from typed keys. "W" reads a word, "L<n>"
// a line with count n.
struct StreamCase {
  const char* name;
  std::string typed;
  std::vector<std::string> reads;
  // One entry for each read, in the same order. The vectors are compared whole, so a missing entry
  // fails the case.
  std::vector<std::string> expected;
};

// Anything but "W" is taken as one letter and a number, so "L80" calls read_line(80). std::stoi
// throws if no number follows the letter.
std::string run_read(Console& console, const std::string& read) {
  if (read == "W") return console.read_word();
  return console.read_line(std::stoi(read.substr(1)));
}

TEST(InputStream, ReadsWordsAndLines) {
  // A line count includes one place that is not filled: L4 on "abcdef" returns "abc" and leaves
  // "def" for the next read. On "abc" it returns all three letters but not the line end, so the
  // next line read gets "". A word read leaves its line end in the same way.
  const StreamCase cases[] = {
      {"word", "name\r", {"W"}, {"name"}},
      {"leading blanks skipped", "   name  \r", {"W"}, {"name"}},
      {"empty lines skipped by a word", "\r\r\rname\r", {"W"}, {"name"}},
      {"second word answers the next read", "one two\r", {"W", "W"}, {"one", "two"}},
      {"word leaves its line end for a line read", "one\r", {"W", "L80"}, {"one", ""}},
      {"line after the word's line",
       "one\rtwo words\r",
       {"W", "L79", "L80"},
       {"one", "", "two words"}},
      {"line keeps blanks", " a b \r", {"L80"}, {" a b "}},
      {"line count cuts and leaves the rest", "abcdef\r", {"L4", "L80"}, {"abc", "def"}},
      {"line of exactly count-1", "abc\r", {"L4", "L80"}, {"abc", ""}},
      {"backspace erases", "ab\bc\r", {"W"}, {"ac"}},
      {"backspace on an empty line does nothing", "\b\bx\r", {"W"}, {"x"}},
      {"control codes are not taken",
       "a\x01\x1b\x03"
       "b\r",
       {"W"},
       {"ab"}},
      {"a tab parts two words", "a.txt\t1\r", {"W", "W"}, {"a.txt", "1"}},
      {"a tab stays in a line", "\ta\tb\r", {"L80"}, {"\ta\tb"}},
      {"backspace takes a tab back", "a\t\bb\r", {"W"}, {"ab"}},
      {"Ctrl-J ends a line as Enter does", "one\ntwo\n", {"W", "L80", "L80"}, {"one", "", "two"}},
      {"long word taken whole", std::string(100, 'n') + "\r", {"W"}, {std::string(100, 'n')}},
      {"high bytes are characters", "\x82t\xe9\r", {"W"}, {"\x82t\xe9"}},
  };
  for (const auto& c : cases) {
    // Pending text lives in the console, so a shared session would let one case's leftovers answer
    // the next case's reads.
    Session session;
    session.keys.type(c.typed);
    std::vector<std::string> got;
    for (const auto& read : c.reads) got.push_back(run_read(session.console, read));
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// A name is never cut to a shorter one that could name another file: a
// word as long as the longest path the system takes (4095 bytes) comes
// whole, and a longer line stops at a length that no path can have.
TEST(InputStream, AWordAsLongAsAnyPathIsTakenWhole) {
  const struct {
    std::size_t typed;
    std::size_t taken;
  } cases[] = {{4095, 4095}, {5000, 4096}};
  for (const auto& c : cases) {
    Session session;
    session.keys.type(std::string(c.typed, 'p')).type("\r");
    EXPECT_EQ(session.console.read_word().size(), c.taken) << c.typed;
    // The 904 characters over the limit and the Enter have left the keyboard too, so a later key
    // read cannot pick them up.
    EXPECT_EQ(session.keys.keys_left(), 0u) << c.typed;
  }
}

TEST(InputStream, ExtendedKeysDoNotReachALine) {
  Session session;
  // Each pressed key arrives as two codes, a zero and a second one. Both have to be dropped: a
  // reader that skipped just the zero could take the second code for a typed character.
  session.keys.type("a").press(key::kUp).press(key::kF1).type("b\r");
  EXPECT_EQ(session.console.read_word(), "ab");
}

TEST(InputStream, EchoesTheTypedLineAndMovesOn) {
  Session session;
  session.console.write("File Name: ");
  // Backspace takes the x off the screen as well as out of the word. Enter puts the cursor at the
  // start of row 2, and the key read afterwards echoes nothing that would move it.
  session.keys.type("abx\bc\r").code('k');
  EXPECT_EQ(session.console.read_word(), "abc");
  session.console.read_key();
  EXPECT_EQ(session.rows()[0], "File Name: abc");
  EXPECT_EQ(session.console.screen().cursor_row(), 2);
  EXPECT_EQ(session.console.screen().cursor_column(), 1);
}

TEST(InputStream, PendingTextIsInvisibleToReadKey) {
  Session session;
  session.keys.type("one two\r").code('k');
  EXPECT_EQ(session.console.read_word(), "one");
  // The first word read took the whole line from the keyboard, so "two" waits as text while k is
  // the next key.
  EXPECT_EQ(session.console.read_key(), 'k');
  EXPECT_EQ(session.console.read_word(), "two");
}

TEST(InputStream, EndOfInputEndsOneReadAndTheNextWaitsAfresh) {
  // Ctrl-D is 4 and Ctrl-Z is 26. The ended state belongs to the latest read and does not last: it
  // is true after the empty word and false again once "name" has been read.
  for (unsigned char end : {static_cast<unsigned char>(4), static_cast<unsigned char>(26)}) {
    Session session;
    session.keys.code(end).type("name\r").code(end).type("line\r");
    EXPECT_EQ(session.console.read_word(), "") << int{end};
    EXPECT_TRUE(session.console.input_ended()) << int{end};
    EXPECT_EQ(session.console.read_word(), "name") << int{end};
    EXPECT_FALSE(session.console.input_ended()) << int{end};
    EXPECT_EQ(session.console.read_line(80), "") << int{end};  // the word's line end
    EXPECT_EQ(session.console.read_line(80), "") << int{end};
    EXPECT_TRUE(session.console.input_ended()) << int{end};
    EXPECT_EQ(session.console.read_line(80), "line") << int{end};
    EXPECT_FALSE(session.console.input_ended()) << int{end};
    EXPECT_EQ(session.keys.keys_left(), 0u) << int{end};
  }
}

TEST(InputStream, AnEndedReadLeavesNothingPending) {
  Session session;
  // The line end after "one" is what makes text pending; the line read uses it up. The read ended
  // by code 4 must not leave a line end of its own, or a following line read would return at once
  // without waiting for keys.
  session.keys.type("one\r").code(4);
  EXPECT_EQ(session.console.read_word(), "one");
  EXPECT_TRUE(session.console.text_pending());
  EXPECT_EQ(session.console.read_line(80), "");
  EXPECT_FALSE(session.console.text_pending());
  EXPECT_EQ(session.console.read_word(), "");
  EXPECT_FALSE(session.console.text_pending());
}

// Tab stops every 8 columns, as terminals show a typed Tab; Backspace takes
// back every cell a Tab took, across a row's end too.
TEST(InputStream, EchoesATabUpToTheNextTabStop) {
  // Stops lie at columns 1, 9, 17 and so on. A prompt of 3 puts the cursor on column 4 and a Tab
  // moves it to 9. After 75 and "ab" the cursor is on 78; the Tab takes cells 78 to 80 and wraps
  // to row 2, and Backspace returns to 78 on row 1.
  const struct {
    int prompt;
    std::string typed;
    int column;
    int row;
  } cases[] = {
      {0, "\t", 9, 1},  {3, "\t", 9, 1},     {8, "\t", 17, 1},      {0, "a\tb", 10, 1},
      {72, "\t", 1, 2}, {72, "\t\b", 73, 1}, {75, "ab\t\b", 78, 1},
  };
  for (const auto& c : cases) {
    Session session;
    session.console.write(std::string(static_cast<std::size_t>(c.prompt), '>'));
    session.keys.type(c.typed);
    // No Enter is typed, so the read echoes every key and then throws for want of more. That
    // leaves the cursor where the last key put it; an Enter would have moved it to another row.
    EXPECT_THROW(session.console.read_word(), ScriptExhausted);
    const std::string label = std::to_string(c.prompt) + " " + c.typed;
    EXPECT_EQ(session.console.screen().cursor_column(), c.column) << label;
    EXPECT_EQ(session.console.screen().cursor_row(), c.row) << label;
  }
}

TEST(InputStream, EndOfInputKeyInsideALineIsIgnored) {
  Session session;
  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  session.keys.type(
      "a\x04\x1a"
      "b\r");
  EXPECT_EQ(session.console.read_word(), "ab");
  EXPECT_FALSE(session.console.input_ended());
}

TEST(InputStream, PendingTextIsReadAfterTheEnd) {
  Session session;
  session.keys.type("one two\r").code(4);
  EXPECT_EQ(session.console.read_word(), "one");
  EXPECT_EQ(session.console.read_word(), "two");
  // The line end left by "two" does not satisfy a word read, which skips it like an empty line and
  // goes on to the keyboard, where code 4 ends it.
  EXPECT_EQ(session.console.read_word(), "");
  EXPECT_TRUE(session.console.input_ended());
}

TEST(Keyboard, ExtendedKeyReadsAsZeroThenItsSecondCode) {
  Session session;
  session.keys.press(key::kPgDn);
  EXPECT_TRUE(session.console.key_waiting());
  EXPECT_EQ(session.console.read_key(), 0);
  EXPECT_EQ(session.console.read_key(), key::kPgDn);
  EXPECT_FALSE(session.console.key_waiting());
}

TEST(Keyboard, WaitForKeyLeavesTheKeyUnread) {
  Session session;
  session.keys.code('x');
  session.console.wait_for_key();
  EXPECT_EQ(session.keys.keys_left(), 1u);
}

TEST(Keyboard, AReadBeyondTheScriptFailsAtOnce) {
  Session session;
  // At a real keyboard both calls would block. The exception makes a test with too few keys fail
  // instead of hang.
  EXPECT_THROW(session.console.read_key(), ScriptExhausted);
  EXPECT_THROW(session.console.wait_for_key(), ScriptExhausted);
}

TEST(Keyboard, AHungUpScriptClosesTheTerminal) {
  Session session;
  session.keys.hang_up();
  EXPECT_THROW(session.console.read_key(), TerminalClosed);
}

// A wait that Esc may end looks at the keys that came: without an Esc
// they stay, in order, for the reads that follow; with one, the keys up to
// it go and those behind it stay. A second code of 27 (0 and 27) is no Esc.
TEST(Keyboard, AnEscWaitKeepsTheKeysItDoesNotEndOn) {
  struct Case {
    std::vector<unsigned char> typed;
    bool escape;
    std::vector<unsigned char> left;
  };
  // A zero claims the code after it, so in {0, kEsc, 'c'} the 27 is half of an extended key and
  // all three codes stay. In {0, kUp, kEsc} the pair is passed over, the real Esc ends the wait,
  // and nothing is left.
  const std::vector<Case> cases = {
      {{'a', 'b'}, false, {'a', 'b'}},
      {{'a', kEsc, 'b'}, true, {'b'}},
      {{0, kEsc, 'c'}, false, {0, kEsc, 'c'}},
      {{0, key::kUp, kEsc}, true, {}},
  };
  for (const Case& c : cases) {
    Session session;
    for (unsigned char code : c.typed) session.keys.code(code);
    EXPECT_EQ(session.console.escape_typed(), c.escape) << ::testing::PrintToString(c.typed);
    // Asking key_waiting before each read empties the queue without running past the script, which
    // would throw.
    std::vector<unsigned char> left;
    while (session.console.key_waiting()) left.push_back(session.console.read_key());
    EXPECT_EQ(left, c.left) << ::testing::PrintToString(c.typed);
  }
}

// The keys a wait kept are read before the keys typed after them, and
// count as waiting.
TEST(Keyboard, KeptKeysComeFirst) {
  Session session;
  session.keys.type("ab");
  EXPECT_FALSE(session.console.escape_typed());
  // The check has moved both keys from the script into the console, so the script is empty while
  // key_waiting still has to report them.
  EXPECT_EQ(session.keys.keys_left(), 0u);
  EXPECT_TRUE(session.console.key_waiting());
  session.keys.type("c\r");
  EXPECT_EQ(session.console.read_word(), "abc");
}

TEST(Keyboard, DelayPassesInVirtualTimeAndShowsTheScreen) {
  Session session;
  session.console.write("credit");
  session.console.delay(2000);
  // The script keeps the clock, so the delay is read from there. The text is visible although no
  // key was read after it.
  EXPECT_EQ(session.keys.elapsed_ms(), 2000);
  EXPECT_EQ(session.rows()[0], "credit");
}

}  // namespace
}  // namespace belz::console
