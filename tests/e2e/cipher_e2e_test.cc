#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

// Types a line and ends it with Enter.
void enter(Tmux& term, std::string_view line) {
  term.type(line);
  term.keys({"Enter"});
}

bool screen_has(const Tmux& term, std::string_view text) {
  return term.screen_text().find(text) != std::string::npos;
}

TEST(CipherInTerminal, EncryptsAndDecryptsARealFileWithTheKeysInAnotherOrder) {
  TempDir dir;
  const std::string text = "Dear diary,\r\nthe keys are \x01 and \x03.\r\n";
  write_bytes(dir / "letter.txt", text);
  Tmux term("cd " + shell_quote(dir.path().string()) + " && exec " + shell_quote(program_path()));
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();

  term.type("e");
  ASSERT_TRUE(term.wait_for("File Name:")) << term.screen_text();
  enter(term, "letter.txt");
  ASSERT_TRUE(term.wait_for("Enter the number of keys (1-15):")) << term.screen_text();
  enter(term, "2");
  ASSERT_TRUE(term.wait_for("Enter code key 1:")) << term.screen_text();
  enter(term, "red");
  ASSERT_TRUE(term.wait_for("Enter code key 2:")) << term.screen_text();
  enter(term, "Blue");
  ASSERT_TRUE(term.wait_for("Save as File Name:")) << term.screen_text();
  EXPECT_TRUE(screen_has(term, "Enter code key 1: ***")) << term.screen_text();
  EXPECT_TRUE(screen_has(term, "Enter code key 2: ****")) << term.screen_text();
  EXPECT_FALSE(screen_has(term, "red") || screen_has(term, "Blue")) << term.screen_text();
  enter(term, "letter.enc");
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();

  // Carriage returns are dropped on reading: two bytes for each other one.
  const std::size_t pairs = text.size() - 2;
  ASSERT_TRUE(eventually([&] { return read_bytes(dir / "letter.enc").size() == 2 * pairs; }));
  const std::string encrypted = read_bytes(dir / "letter.enc");
  for (std::size_t at = 1; at < encrypted.size(); at += 2) {
    EXPECT_TRUE(encrypted[at] == '0' || encrypted[at] == 'd') << "marker at " << at;
  }

  term.type("v");
  ASSERT_TRUE(term.wait_for("View Output ON")) << term.screen_text();
  term.type("d");
  ASSERT_TRUE(term.wait_for("File Name:")) << term.screen_text();
  enter(term, "letter.enc");
  ASSERT_TRUE(term.wait_for("Enter the number of keys (1-15):")) << term.screen_text();
  enter(term, "2");
  ASSERT_TRUE(term.wait_for("Enter code key 1:")) << term.screen_text();
  enter(term, "B");
  ASSERT_TRUE(term.wait_for("Enter code key 2:")) << term.screen_text();
  enter(term, "r");
  ASSERT_TRUE(term.wait_for("Save as File Name:")) << term.screen_text();
  // View Output shows the text, its control characters as their glyphs.
  EXPECT_TRUE(screen_has(term, "Dear diary,")) << term.screen_text();
  EXPECT_TRUE(screen_has(term, "the keys are \u263a and \u2665.")) << term.screen_text();
  enter(term, "letter.out");
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  ASSERT_TRUE(eventually([&] { return read_bytes(dir / "letter.out") == text; }))
      << read_bytes(dir / "letter.out");

  EXPECT_EQ(term.quit_from_menu(), 0) << term.screen_text();
}

// Ctrl-D at a prompt ends that one answer: E goes back to the menu, and E
// chosen again asks for a name and reads it, here one typed with an é that
// names a UTF-8 file, and a Tab before the number of keys.
TEST(CipherInTerminal, CtrlDEndsOneAnswerAndTheNextEncryptionAsksAfresh) {
  TempDir dir;
  write_bytes(dir / "caf\xc3\xa9.txt", "Hi!");
  Tmux term("cd " + shell_quote(dir.path().string()) + " && exec " + shell_quote(program_path()));
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();

  term.type("e");
  ASSERT_TRUE(term.wait_for("File Name:")) << term.screen_text();
  term.keys({"C-d"});
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();

  term.type("e");
  ASSERT_TRUE(term.wait_for("File Name:")) << term.screen_text();
  // A Tab parts two words: the number of keys comes from the name's line.
  term.send_bytes("caf\xc3\xa9.txt\t1\r");
  ASSERT_TRUE(term.wait_for("Enter code key :")) << term.screen_text();
  // The Tab shows as blanks up to the next tab stop, column 25.
  EXPECT_TRUE(screen_has(term, "File Name: caf\xc3\xa9.txt     1")) << term.screen_text();
  enter(term, "A");
  ASSERT_TRUE(term.wait_for("Save as File Name:")) << term.screen_text();
  term.send_bytes("caf\xc3\xa9.enc\r");
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  ASSERT_TRUE(eventually([&] { return read_bytes(dir / "caf\xc3\xa9.enc") == "md(0`0"; }))
      << read_bytes(dir / "caf\xc3\xa9.enc");
  EXPECT_EQ(term.quit_from_menu(), 0) << term.screen_text();
}

// The house glyph (U+2302) is code 127, a key character like any other
// from 32 up: typed alone or pasted among other characters, it is the
// key's first character. "AB" XORed with 127 is ">=".
TEST(CipherInTerminal, TheHouseTypedOrPastedIsCode127InAKey) {
  TempDir dir;
  write_bytes(dir / "ab.txt", "AB");
  Tmux term("cd " + shell_quote(dir.path().string()) + " && exec " + shell_quote(program_path()));
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  for (const bool pasted : {false, true}) {
    term.type("e");
    ASSERT_TRUE(term.wait_for("File Name:")) << term.screen_text();
    enter(term, "ab.txt");
    ASSERT_TRUE(term.wait_for("Enter the number of keys (1-15):")) << term.screen_text();
    enter(term, "1");
    ASSERT_TRUE(term.wait_for("Enter code key :")) << term.screen_text();
    if (pasted) {
      term.paste("\u2302z\u2302");
      ASSERT_TRUE(term.wait_for("Enter code key : ***")) << term.screen_text();
    } else {
      term.type("\u2302");
      ASSERT_TRUE(term.wait_for("Enter code key : *")) << term.screen_text();
    }
    term.keys({"Enter"});
    ASSERT_TRUE(term.wait_for("Save as File Name:")) << term.screen_text();
    const std::string name = pasted ? "pasted.enc" : "typed.enc";
    enter(term, name);
    ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
    ASSERT_TRUE(eventually([&] { return read_bytes(dir / name) == ">0=0"; }))
        << name << ": " << read_bytes(dir / name);
  }
  EXPECT_EQ(term.quit_from_menu(), 0) << term.screen_text();
}

}  // namespace
}  // namespace belz::testing
