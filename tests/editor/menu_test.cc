// One visit of the editor, T, driven through its menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "support/test_support.h"

namespace belz::editor {
namespace {

using testing::read_bytes;
using testing::Session;
using testing::TempDir;
using testing::write_bytes;

// Compared with trimmed rows, so no entry may end in spaces. The prompt is the eleventh entry and
// thus stands on row 11.
const std::vector<std::string> kMenu = {
    "                          Text Editor Menu",
    "",
    "",
    " E) Go to Text Editor                             Q) Quit to Main Menu",
    "",
    " O) Open a File                                   S) Save Current Text",
    "",
    "",
    "",
    "",
    "Coice:",
};

// Compared with whole trimmed rows: a row with anything more on it would not be counted as a
// question.
const char kQuestion[] = "File not saved - save it now? (Y or N)";

// A visit with its own session and directory. A test first puts the whole key script in, then runs
// the editor either to its return or to the point where it waits for a key the script does not
// have.
struct Visit {
  Session session;
  TempDir dir;

  console::ScriptedBackend& keys() { return session.keys; }
  // Runs the visit to its end; the script must hold every key it needs.
  void run() {
    editor(session.console, session.state);
    // A key left over means the editor returned earlier than the script expected, for example
    // because a question was not asked.
    EXPECT_EQ(session.keys.keys_left(), 0u);
  }
  void run_until_waiting() {
    // The qualified name is needed: without it the call would find this member function and not
    // the helper.
    testing::run_until_waiting([&] { editor(session.console, session.state); });
  }
  // The screen as it stands now, rows trimmed.
  std::vector<std::string> rows() const {
    // Row 1 of the screen is index 0 of the result.
    std::vector<std::string> all;
    for (int row = 1; row <= console::kRows; ++row) {
      all.push_back(session.console.screen().row_trimmed(row));
    }
    return all;
  }
  // Counts the questions still standing on the final screen. Each repeat leaves the earlier ones
  // in place, so the count tells how often the question was asked.
  int questions() const {
    auto all = rows();
    return static_cast<int>(std::count(all.begin(), all.end(), kQuestion));
  }
  std::string file(const std::string& name) const { return dir / name; }
};

// Expects rows to hold at least n entries.
std::vector<std::string> first_rows(const std::vector<std::string>& rows, std::size_t n) {
  return std::vector<std::string>(rows.begin(), rows.begin() + static_cast<long>(n));
}

TEST(EditorMenu, DrawsItsMenuWithTheCursorAfterThePrompt) {
  Visit visit;
  visit.run_until_waiting();
  EXPECT_EQ(first_rows(visit.session.rows(), kMenu.size()), kMenu);
  EXPECT_EQ(visit.session.rows()[11], "");
  // The prompt takes columns 1 to 6 and column 7 stays blank, so the answer goes to column 8.
  EXPECT_EQ(visit.keys().shown().cursor_column(), 8);
  EXPECT_EQ(visit.keys().shown().cursor_row(), 11);
}

TEST(EditorMenu, QLeavesWithAClearedScreenAndAsksNothing) {
  // The x and the Enter choose nothing, and the menu goes on to read the next key.
  for (const char* keys : {"Q", "q", "xQ", "\rq"}) {
    Visit visit;
    visit.keys().type(keys);
    visit.run();
    EXPECT_EQ(visit.questions(), 0) << keys;
    // Row 1 held the menu's title, so a blank row 1 shows that the screen was cleared.
    EXPECT_EQ(visit.rows()[0], "") << keys;
  }
}

// The script ends right after the letter, so the visit stops at the first key the chosen entry
// waits for, and a text known from that entry shows which one was reached.
TEST(EditorMenu, LowerCaseLettersChooseAsCapitalsDo) {
  const struct {
    const char* keys;
    std::size_t row;
    const char* shown;
  } cases[] = {
      {"e", 0, "Hit  'Esc'  to exit editor screen..."},
      {"o", 2, "File Name:"},
      {"s", 1, "Save as File Name:"},
  };
  for (const auto& c : cases) {
    Visit visit;
    visit.keys().type(c.keys);
    visit.run_until_waiting();
    EXPECT_EQ(visit.session.rows()[c.row], c.shown) << c.keys;
  }
}

TEST(EditorMenu, AnExtendedKeyChoosesByItsSecondCode) {
  Visit visit;
  write_bytes(visit.file("in.txt"), "from the file\n");
  // Extended keys arrive as 0 and a second code, and the menu reads the two as separate choices.
  // Neither the 0 nor the second code of Up chooses anything, whereas those of End, Del and PgDn
  // equal the letters O, S and Q.
  visit.keys().press(console::key::kUp);
  visit.keys().press(console::key::kEnd).type(visit.file("in.txt") + "\r");   // O
  visit.keys().press(console::key::kDel).type(visit.file("out.txt") + "\r");  // S
  visit.keys().press(console::key::kPgDn);                                    // Q
  visit.run();
  // The newline is not stored; the 13 characters are padded with 67 spaces to a full line of 80.
  EXPECT_EQ(read_bytes(visit.file("out.txt")), "from the file" + std::string(67, ' '));
}

// A save writes up to the line the last trailing-line scan found, line 0
// before any; after an Open it scans the text as it stands.
TEST(EditorMenu, ASaveWritesUpToTheLastScannedLine) {
  const struct {
    const char* name;
    const char* before;  // menu keys before S; O opens in.txt
    const char* opened;  // the bytes of in.txt
    std::string saved;
  } cases[] = {
      {"S at once", "", "", std::string(80, ' ')},
      {"E, Esc and S on an empty buffer", "E\x1b", "", ""},
      {"an opened empty file", "O", "", ""},
      {"an opened file after E and Esc", "E\x1bO", "two\nlines",
       "two" + std::string(77, ' ') + "lines" + std::string(75, ' ')},
  };
  for (const auto& c : cases) {
    Visit visit;
    write_bytes(visit.file("in.txt"), c.opened);
    std::string keys = c.before;
    // O asks for a file name, so the path and Enter have to follow it in the script.
    if (keys.ends_with('O')) keys += visit.file("in.txt") + "\r";
    visit.keys().type(keys + "S" + visit.file("out.txt") + "\rQ");
    visit.run();
    EXPECT_EQ(read_bytes(visit.file("out.txt")), c.saved) << c.name;
  }
}

// The text stands only while the scan runs, and is sent all the same.
TEST(EditorMenu, LeavingTheEditingScreenShowsTheCleaningUpText) {
  // Records row 1 of every frame sent, since the text is gone again by the time the visit could be
  // inspected.
  struct FrameLog : console::ScriptedBackend {
    std::vector<std::string> first_rows;
    void present(const console::Screen& screen) override {
      // The base class still has to receive the frame, as it would without the log.
      ScriptedBackend::present(screen);
      first_rows.push_back(screen.row_trimmed(1));
    }
  };
  testing::ScriptedSession<FrameLog> session;
  session.keys.type("E\x1bQ");
  editor(session.console, session.state);
  EXPECT_EQ(std::count(session.keys.first_rows.begin(), session.keys.first_rows.end(),
                       "cleaning up file........."),
            1);
}

TEST(EditorMenu, TextEndingInColumn0OfLine5Saves480Bytes) {
  Visit visit;
  visit.keys().type("E");
  for (int n = 0; n < 5; ++n) visit.keys().press(console::key::kDown);
  visit.keys().type("x\x1bS" + visit.file("out.txt") + "\rQ");
  visit.run();
  EXPECT_EQ(read_bytes(visit.file("out.txt")), std::string(400, ' ') + "x" + std::string(79, ' '));
}

// Spaces are text: a line blanked with Backspace or Del is still written,
// and so is every line an earlier save wrote, having turned its empty cells
// into spaces.
TEST(EditorMenu, LinesHoldingOnlySpacesAreStillSaved) {
  namespace key = console::key;
  const std::vector<unsigned char> down_twice = {0, key::kDown, 0, key::kDown};
  const struct {
    const char* name;
    std::vector<unsigned char> earlier;  // on the editing screen, then saved
    std::vector<unsigned char> codes;    // on the editing screen
    std::size_t bytes;
  } cases[] = {
      {"Backspace on line 3", {}, {0, key::kDown, 0, key::kDown, 'a', 'b', 8, 8}, 240},
      {"Del on line 3",
       {},
       {'\r', '\r', 'a', 'b', 0, key::kLeft, 0, key::kLeft, 0, key::kDel, 0, key::kDel},
       240},
      {"lines 1 and 2 an earlier save wrote",
       {0, key::kDown, 0, key::kDown, 'x'},
       {0, key::kDown, 0, key::kDown, 0, key::kAltEnter},
       160},
  };
  for (const auto& c : cases) {
    Visit visit;
    auto edit = [&](const std::vector<unsigned char>& codes, const std::string& name) {
      visit.keys().type("E");
      for (unsigned char code : codes) visit.keys().code(code);
      visit.keys().type("\x1bS" + visit.file(name) + "\r");
    };
    if (!c.earlier.empty()) edit(c.earlier, "earlier.txt");
    edit(c.codes, "out.txt");
    visit.keys().type("Q");
    visit.run();
    EXPECT_EQ(read_bytes(visit.file("out.txt")), std::string(c.bytes, ' ')) << c.name;
  }
}

TEST(EditorMenu, EveryVisitOfTheEditingScreenStartsAtTheTop) {
  Visit visit;
  visit.keys().type("E");
  for (int n = 0; n < 3; ++n) visit.keys().press(console::key::kPgDn);
  // The literal is split because E is a hex digit and would otherwise become part of the escape.
  visit.keys().type(
      "abc\x1b"
      "E");
  visit.run_until_waiting();
  // Index 24 is row 25, the status row. Three pages down and some typing before the Esc leave no
  // trace in the position.
  EXPECT_EQ(visit.session.rows()[24], "Position = 1     Line = 1");
  EXPECT_EQ(visit.keys().shown().cursor_row(), 3);
}

TEST(EditorMenu, SaveAfterOpenWritesTheBufferAsItIsNow) {
  Visit visit;
  write_bytes(visit.file("in.txt"), "one\ntwo\nthree\n");
  visit.keys().type("O" + visit.file("in.txt") + "\rS" + visit.file("out.txt") + "\rQ");
  visit.run();
  std::string saved = read_bytes(visit.file("out.txt"));
  // Three lines of 80 bytes, though no editing screen was visited, so the end of the text is found
  // by the save itself. The third line starts at offset 160.
  EXPECT_EQ(saved.size(), 240u);
  EXPECT_EQ(saved.substr(160, 6), "three ");
}

TEST(EditorMenu, OpenOfAShortFileKeepsTheLongerTextAfterIt) {
  Visit visit;
  write_bytes(visit.file("in.txt"), "new\n");
  visit.keys().type("Eold text\rsecond\x1b");
  visit.keys().type("O" + visit.file("in.txt") + "\rS" + visit.file("out.txt") + "\rQ");
  visit.run();
  std::string saved = read_bytes(visit.file("out.txt"));
  ASSERT_EQ(saved.size(), 160u);
  EXPECT_EQ(saved.substr(0, 9), "new text ");
  EXPECT_EQ(saved.substr(80, 7), "second ");
}

// Leaving after typing: what each answer does.
TEST(LeavingQuestion, IsAnsweredByYOrNInEitherCase) {
  // A key other than Y or N brings the question again, so the count is 1 plus the number of such
  // keys: Esc and z before the n make 3.
  const struct {
    const char* answer;
    int questions;
    bool written;
  } cases[] = {
      {"N", 1, false},  {"n", 1, false},   {"Y", 1, true},       {"y", 1, true},
      {"kN", 2, false}, {"\rN", 2, false}, {"\x1bzn", 3, false}, {"qY", 2, true},
  };
  for (const auto& c : cases) {
    Visit visit;
    visit.keys().type("Etyped\x1bQ").type(c.answer);
    // Y leads to a prompt for a file name; after N no name is read, and one in the script would be
    // left over.
    if (c.written) visit.keys().type(visit.file("out.txt") + "\r");
    visit.run();
    EXPECT_EQ(visit.questions(), c.questions) << c.answer;
    EXPECT_EQ(visit.dir.names().size(), c.written ? 1u : 0u) << c.answer;
    if (c.written) {
      EXPECT_EQ(read_bytes(visit.file("out.txt")), "typed" + std::string(75, ' ')) << c.answer;
      // The prompt moves down one row with each further question: index 2 after one, index 3 after
      // two.
      EXPECT_EQ(visit.rows()[static_cast<std::size_t>(c.questions) + 1],
                "Save as File Name: " + visit.file("out.txt"));
    }
  }
}

TEST(LeavingQuestion, AnExtendedKeyIsTwoOtherKeys) {
  Visit visit;
  visit.keys().type("Ex\x1bQ").press(console::key::kUp).type("N");
  visit.run();
  // The 0 and the second code of Up each count as a wrong answer, so the question comes 1 + 2
  // times before N ends it.
  EXPECT_EQ(visit.questions(), 3);
}

TEST(LeavingQuestion, IsAskedAfterChangesOnly) {
  const struct {
    const char* name;
    std::vector<unsigned char> codes;  // on the editing screen
    int questions;
  } cases[] = {
      {"cursor keys only", {0, console::key::kDown, 0, console::key::kPgDn}, 0},
      {"a Tab", {console::kTab}, 1},
      {"a control code", {7}, 1},
      {"Ins", {0, console::key::kIns}, 1},
      {"Del", {0, console::key::kDel}, 1},
      {"line removal", {0, console::key::kAltEnter}, 1},
  };
  for (const auto& c : cases) {
    Visit visit;
    visit.keys().type("E");
    for (unsigned char code : c.codes) visit.keys().code(code);
    visit.keys().type("\x1bQ");
    // The answer is added only where a question is expected: a missing N would leave the editor
    // without a key, and a needless one would stay in the script and fail run().
    if (c.questions > 0) visit.keys().type("N");
    visit.run();
    EXPECT_EQ(visit.questions(), c.questions) << c.name;
  }
}

// Opening replaces text in the buffer but does not count as a change.
TEST(LeavingQuestion, IsNotAskedAfterOpenAlone) {
  Visit visit;
  write_bytes(visit.file("in.txt"), "text\n");
  visit.keys().type("O" + visit.file("in.txt") + "\rQ");
  visit.run();
  EXPECT_EQ(visit.questions(), 0);
}

TEST(LeavingQuestion, IsNotAskedAfterASaveUntilTheNextChange) {
  Visit saved_last;
  saved_last.keys().type("Ex\x1bS" + saved_last.file("a.txt") + "\rQ");
  saved_last.run();
  EXPECT_EQ(saved_last.questions(), 0);

  Visit typed_after;
  // The y typed on the second stay counts as a new change, even though the x before it has been
  // saved.
  typed_after.keys().type("Ex\x1bS" + typed_after.file("a.txt") + "\rEy\x1bQN");
  typed_after.run();
  EXPECT_EQ(typed_after.questions(), 1);
}

TEST(LeavingQuestion, IsAskedAfterASaveThatFailed) {
  Visit visit;
  // The name given is that of the directory itself, which cannot be written as a file. The k is
  // the key that the error text waits for before the menu returns.
  visit.keys().type("Ex\x1bS" + visit.dir.path().string() + "\rkQN");
  visit.run();
  EXPECT_EQ(visit.questions(), 1);
}

TEST(LeavingQuestion, AsksAgainWhenItsSaveFails) {
  Visit visit;
  // The k after the failed save is taken by the error text. If it reached the question it would
  // count as a wrong answer, and there would be three questions instead of two.
  visit.keys().type("Ex\x1bQY" + visit.dir.path().string() + "\rk");
  visit.keys().type("Y" + visit.file("out.txt") + "\r");
  visit.run();
  EXPECT_EQ(visit.questions(), 2);
  EXPECT_EQ(visit.rows()[2], "Save as File Name: " + visit.dir.path().string());
  EXPECT_EQ(visit.rows()[3], "");
  EXPECT_EQ(visit.rows()[4], "Error writing file...");
  EXPECT_EQ(read_bytes(visit.file("out.txt")), "x" + std::string(79, ' '));
}

TEST(EndedInput, OpenAndSaveOnTheMenuEndAtOnce) {
  Visit visit;
  // Codes 4 and 26, Ctrl-D and Ctrl-Z, end the two name prompts at once, so the S and the Q after
  // them are read by the menu again and not as part of a name. The x is still unsaved, hence the
  // question that N answers.
  visit.keys().type("Ex\x1bO").code(4).type("S").code(26).type("QN");
  visit.run();
  EXPECT_EQ(visit.questions(), 1);
  EXPECT_TRUE(visit.dir.names().empty());
}

// Ctrl-D at the leaving save ends that answer only: the question comes
// again, and Y then asks for a name that can be typed.
TEST(EndedInput, TheLeavingQuestionStillSavesWithYAfterAnEndedAnswer) {
  Visit visit;
  // No extra key stands between the ended answer and the second Y: an ended prompt shows no error
  // text that waits for one.
  visit.keys().type("Ex\x1bQY").code(4).type("Y" + visit.file("out.txt") + "\r");
  visit.run();
  EXPECT_EQ(visit.questions(), 2);
  EXPECT_EQ(read_bytes(visit.file("out.txt")), "x" + std::string(79, ' '));
}

}  // namespace
}  // namespace belz::editor
