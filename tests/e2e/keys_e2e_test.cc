// Keys with Shift, Ctrl or Alt, sent as xterm, rxvt and kitty report them,
// through the real decoder: each is the second code the DOS keyboard gave
// it, so that the main menu, the key dialogue and the editor take it as on
// DOS.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

void answer(Tmux& term, std::string_view prompt, std::string_view text) {
  ASSERT_TRUE(term.wait_for(prompt)) << term.screen_text();
  term.type(text);
  term.keys({"Enter"});
}

// A modified key at the main menu, and what its second code, read as a
// choice, shows.
struct MenuKey {
  const char* name;
  std::string_view bytes;
  const char* shows;
};

void PrintTo(const MenuKey& key, std::ostream* out) { *out << key.name; }

class ModifiedKeyAtTheMenu : public ::testing::TestWithParam<MenuKey> {};

TEST_P(ModifiedKeyAtTheMenu, IsTheChoiceItsDosCodeNames) {
  Tmux term(shell_quote(program_path()));
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  term.send_bytes(GetParam().bytes);
  EXPECT_TRUE(term.wait_for(GetParam().shows)) << term.screen_text();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ModifiedKeyAtTheMenu,
    ::testing::Values(MenuKey{"CtrlPgDnIsV", "\x1b[6;5~", "View Output ON"},
                      MenuKey{"RxvtCtrlPgDnIsV", "\x1b[6^", "View Output ON"},
                      MenuKey{"ShiftF3IsV", "\x1b[1;2R", "View Output ON"},
                      MenuKey{"AltF10IsQ", "\x1b[21;3~", "Hit any key to exit..."},
                      MenuKey{"RxvtAltF10IsQ", "\x1b\x1b[21~", "Hit any key to exit..."},
                      MenuKey{"ShiftF1IsT", "\x1b[1;2P", "Text Editor Menu"},
                      MenuKey{"CtrlRightIsT", "\x1b[1;5C", "Text Editor Menu"},
                      MenuKey{"CtrlF8IsE", "\x1b[19;5~", "File Name:"}),
    [](const auto& test) { return std::string(test.param.name); });

// Three keys entered as Shift+F1, Ctrl+End and Ctrl+Right are the keys T,
// u and t: the file they encrypt is the one those letters encrypt.
TEST(ModifiedKeysInTheKeyDialogue, AreTheLettersOfTheirDosCodes) {
  TempDir dir;
  write_bytes(dir / "text", "A letter\r\n");
  Tmux term("cd " + shell_quote(dir.path().string()) + " && exec " + shell_quote(program_path()));
  const std::vector<std::vector<std::string_view>> ways = {
      {"\x1b[1;2P", "\x1b[1;5F", "\x1b[1;5C"},
      {"T", "u", "t"},
  };
  for (std::size_t way = 0; way < ways.size(); ++way) {
    ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
    term.type("e");
    answer(term, "File Name:", "text");
    answer(term, "Enter the number of keys (1-15):", "3");
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string prompt = "Enter code key " + std::to_string(k + 1) + ":";
      ASSERT_TRUE(term.wait_for(prompt)) << term.screen_text();
      term.send_bytes(ways[way][k]);
      ASSERT_TRUE(term.wait_for(prompt + " *")) << term.screen_text();
      term.keys({"Enter"});
    }
    answer(term, "Save as File Name:", "out" + std::to_string(way));
  }
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  EXPECT_EQ(term.quit_from_menu(), 0) << term.screen_text();
  ASSERT_EQ(read_bytes(dir / "out0").size(), 18u);
  EXPECT_EQ(read_bytes(dir / "out0"), read_bytes(dir / "out1"));
}

// The editor acts on its own second codes only: Ctrl and Alt with the
// arrows, Home, End and the page keys give others, which do nothing; Shift
// leaves an arrow as it is, as on DOS.
TEST(ModifiedKeysInTheEditor, OnlyTheirOwnCodesMoveTheCursor) {
  TempDir dir;
  Tmux term("cd " + shell_quote(dir.path().string()) + " && exec " + shell_quote(program_path()));
  ASSERT_TRUE(term.wait_for("Coice:")) << term.screen_text();
  term.type("t");
  ASSERT_TRUE(term.wait_for("Text Editor Menu")) << term.screen_text();
  term.type("e");
  ASSERT_TRUE(term.wait_for("Hit  'Esc'  to exit editor screen...")) << term.screen_text();
  term.type("abc");
  term.keys({"Enter"});
  term.type("de");
  ASSERT_TRUE(term.wait_for("Position = 3     Line = 2")) << term.screen_text();
  // Each would move the cursor as its plain key does, none undoing another.
  for (std::string_view ignored :
       {"\x1b[1;5D", "\x1b[1;5D", "\x1b[1;5A", "\x1b[1;5H", "\x1b[1;5F", "\x1b[5;5~", "\x1b[1;3D",
        "\x1b[1;3A", "\x1bOd", "\x1b\x1b[D", "\x1b[3;5~", "\x1b[2;5~"}) {
    term.send_bytes(ignored);
  }
  // Shift+Left is Left; the Up after it is read after all the others.
  term.send_bytes("\x1b[1;2D");
  term.keys({"Up"});
  ASSERT_TRUE(term.wait_for("Position = 2     Line = 1")) << term.screen_text();
  const std::vector<std::string> rows = term.screen();
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[2], "abc");
  EXPECT_EQ(rows[3], "de");
  term.keys({"Escape"});
  ASSERT_TRUE(term.wait_for("Text Editor Menu")) << term.screen_text();
}

}  // namespace
}  // namespace belz::testing
