// The editor in a real terminal: keys as a terminal sends them, the file
// as it lands on disk, and control characters as the terminal shows them.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

// The program started in a folder of its own, at the editor's menu.
struct EditorTerminal {
  TempDir dir;
  Tmux term{"cd " + shell_quote(dir.path().string()) + " && " + shell_quote(program_path())};

  ::testing::AssertionResult open_editor() {
    if (!term.wait_for("Coice:")) return ::testing::AssertionFailure() << term.screen_text();
    term.type("t");
    if (!term.wait_for("Text Editor Menu")) {
      return ::testing::AssertionFailure() << term.screen_text();
    }
    return ::testing::AssertionSuccess();
  }
  bool row_is(int row, const std::string& text) const {
    return eventually([&] {
      auto rows = term.screen();
      return static_cast<int>(rows.size()) >= row &&
             rows[static_cast<std::size_t>(row - 1)] == text;
    });
  }
  // Leaves the editor, then the program.
  void quit() {
    term.type("q");
    ASSERT_TRUE(term.wait_for("BELZANTHOR!! Ver. 2.0 Beta")) << term.screen_text();
    EXPECT_EQ(term.quit_from_menu(), 0) << term.screen_text();
  }
};

TEST(EditorInTerminal, TypedLinesSplitAndRemovedAreSavedAsEightyColumnLines) {
  EditorTerminal editor;
  ASSERT_TRUE(editor.open_editor());
  Tmux& term = editor.term;
  term.type("e");
  ASSERT_TRUE(term.wait_for("Hit  'Esc'  to exit editor screen...")) << term.screen_text();
  term.type("one");
  term.keys({"Enter"});
  term.type("two");
  term.keys({"Enter"});
  term.type("three");
  ASSERT_TRUE(term.wait_for("Position = 6     Line = 3")) << term.screen_text();
  term.keys({"Left", "Left", "Left", "Enter"});
  ASSERT_TRUE(editor.row_is(6, "ree")) << term.screen_text();
  term.keys({"Up", "Up"});
  ASSERT_TRUE(term.wait_for("Position = 1     Line = 2")) << term.screen_text();
  term.keys({"M-Enter"});
  ASSERT_TRUE(editor.row_is(4, "th")) << term.screen_text();
  EXPECT_TRUE(editor.row_is(5, "ree")) << term.screen_text();
  EXPECT_EQ(term.cursor(), std::make_pair(1, 4));
  term.keys({"Escape"});
  ASSERT_TRUE(term.wait_for("Text Editor Menu")) << term.screen_text();
  term.type("s");
  ASSERT_TRUE(term.wait_for("Save as File Name:")) << term.screen_text();
  term.type("out.txt");
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("Text Editor Menu")) << term.screen_text();
  std::string spaces(77, ' ');
  EXPECT_EQ(read_bytes(editor.dir / "out.txt"), "one" + spaces + "th " + spaces + "ree" + spaces);
  editor.quit();
}

TEST(EditorInTerminal, ControlCharactersShowAsGlyphsInOneColumnEach) {
  EditorTerminal editor;
  write_bytes(editor.dir / "in.txt",
              "a\tb\x1b"
              "c" +
                  std::string(75, 'x') + "\nnext\n");
  ASSERT_TRUE(editor.open_editor());
  Tmux& term = editor.term;
  term.type("o");
  ASSERT_TRUE(term.wait_for("File Name:")) << term.screen_text();
  term.type("in.txt");
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("Text Editor Menu")) << term.screen_text();
  term.type("e");
  ASSERT_TRUE(term.wait_for("Position = 1     Line = 1")) << term.screen_text();
  EXPECT_TRUE(editor.row_is(3, "a\u25cbb\u2190c" + std::string(75, 'x'))) << term.screen_text();
  EXPECT_TRUE(editor.row_is(4, "")) << term.screen_text();
  EXPECT_TRUE(editor.row_is(5, "next")) << term.screen_text();
  EXPECT_TRUE(editor.row_is(25, "Position = 1     Line = 1")) << term.screen_text();
  EXPECT_EQ(term.cursor(), std::make_pair(1, 3));
  term.keys({"Escape"});
  ASSERT_TRUE(term.wait_for("Text Editor Menu")) << term.screen_text();
  editor.quit();
}

// Ctrl-D at the leaving question's save ends that answer only: the
// question comes again, and Y then saves under the name typed.
TEST(EditorInTerminal, TheLeavingQuestionStillSavesWithYAfterCtrlD) {
  EditorTerminal editor;
  ASSERT_TRUE(editor.open_editor());
  Tmux& term = editor.term;
  term.type("e");
  ASSERT_TRUE(term.wait_for("Hit  'Esc'  to exit editor screen...")) << term.screen_text();
  term.type("x");
  ASSERT_TRUE(term.wait_for("Position = 2     Line = 1")) << term.screen_text();
  term.keys({"Escape"});
  ASSERT_TRUE(term.wait_for("Text Editor Menu")) << term.screen_text();
  term.type("q");
  ASSERT_TRUE(term.wait_for("File not saved - save it now? (Y or N)")) << term.screen_text();
  term.type("y");
  ASSERT_TRUE(term.wait_for("Save as File Name:")) << term.screen_text();
  term.keys({"C-d"});
  const auto questions = [&] {
    const std::string text = term.screen_text();
    int count = 0;
    for (std::size_t at = text.find("(Y or N)"); at != std::string::npos;
         at = text.find("(Y or N)", at + 1)) {
      ++count;
    }
    return count;
  };
  ASSERT_TRUE(eventually([&] { return questions() == 2; })) << term.screen_text();
  term.type("y");
  ASSERT_TRUE(eventually([&] {
    const std::string text = term.screen_text();
    return text.find("Save as File Name:") != text.rfind("Save as File Name:");
  })) << term.screen_text();
  term.type("out.txt");
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  ASSERT_TRUE(eventually([&] {
    return read_bytes(editor.dir / "out.txt") == "x" + std::string(79, ' ');
  })) << read_bytes(editor.dir / "out.txt");
  EXPECT_EQ(term.quit_from_menu(), 0) << term.screen_text();
}

// The house glyph (U+2302) typed or pasted is code 127, a character the
// editor writes into its cell as it writes any other from 32 up.
TEST(EditorInTerminal, TheHouseTypedOrPastedIsCode127InTheFile) {
  EditorTerminal editor;
  ASSERT_TRUE(editor.open_editor());
  Tmux& term = editor.term;
  term.type("e");
  ASSERT_TRUE(term.wait_for("Hit  'Esc'  to exit editor screen...")) << term.screen_text();
  term.type("\u2302");
  ASSERT_TRUE(term.wait_for("Position = 2     Line = 1")) << term.screen_text();
  term.paste("a\u2302");
  ASSERT_TRUE(term.wait_for("Position = 4     Line = 1")) << term.screen_text();
  EXPECT_TRUE(editor.row_is(3, "\u2302a\u2302")) << term.screen_text();
  term.keys({"Escape"});
  ASSERT_TRUE(term.wait_for("Text Editor Menu")) << term.screen_text();
  term.type("s");
  ASSERT_TRUE(term.wait_for("Save as File Name:")) << term.screen_text();
  term.type("k127.txt");
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("Text Editor Menu")) << term.screen_text();
  EXPECT_EQ(read_bytes(editor.dir / "k127.txt"),
            "\x7f"
            "a\x7f" +
                std::string(77, ' '));
  editor.quit();
}

// A paste of 10 MB reaches the editor a terminal's queue at a time, not a
// byte per read, and is not drawn once for every key: the Esc typed after
// it leaves the editing screen as soon as the paste is in. Pasted Returns
// end lines; the editor keeps what its 300 lines hold.
TEST(EditorInTerminal, ATenMegabytePasteIsTakenAndEscActsRightAfterIt) {
  EditorTerminal editor;
  ASSERT_TRUE(editor.open_editor());
  Tmux& term = editor.term;
  std::string line(79, 'x');
  line += '\n';
  std::string paste;
  paste.reserve(10 << 20);
  while (paste.size() + line.size() <= (10u << 20)) paste += line;
  write_bytes(editor.dir / "paste.txt", paste);
  term.type("e");
  ASSERT_TRUE(term.wait_for("Hit  'Esc'  to exit editor screen...")) << term.screen_text();
  term.paste_file(editor.dir / "paste.txt");
  term.keys({"Escape"});
  ASSERT_TRUE(term.wait_for("Text Editor Menu")) << term.screen_text();
  term.type("s");
  ASSERT_TRUE(term.wait_for("Save as File Name:")) << term.screen_text();
  term.type("pasted.txt");
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("Text Editor Menu")) << term.screen_text();
  ASSERT_TRUE(eventually([&] { return read_bytes(editor.dir / "pasted.txt").size() >= 80; }));
  EXPECT_EQ(read_bytes(editor.dir / "pasted.txt").substr(0, 80), std::string(79, 'x') + " ");
  editor.quit();
}

}  // namespace
}  // namespace belz::testing
