// upgrade -p in a real terminal: the passphrase asked twice and never
// shown, then the real age tool asking for it on the same terminal and
// giving back the text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

bool age_missing() { return std::string(BELZ_AGE_TOOL).ends_with("NOTFOUND"); }

// The text encrypted under "key" into notes, then the words run in the
// folder; "status=N" shows after them.
std::string upgrade_in(const TempDir& dir, const std::string& words, const std::string& after) {
  const std::string program = shell_quote(program_path());
  return "cd " + shell_quote(dir.path().string()) + " && " + program +
         " encrypt -q -k key -o notes notes.txt && rm notes.txt && stty -a > before; " + program +
         " " + words + "; echo status=$?; " + after + "stty -a > after.tmp; mv after.tmp after; " +
         "sleep 600";
}

void answer(Tmux& term, std::string_view question, std::string_view line) {
  ASSERT_TRUE(term.wait_for(question)) << term.screen_text();
  term.type(line);
  term.keys({"Enter"});
}

TEST(UpgradeTerminal, AsksThePassphraseTwiceUnshownAndAgeReadsTheFile) {
  if (age_missing()) GTEST_SKIP() << "the age tool is not installed";
  TempDir dir;
  write_bytes(dir / "notes.txt", "Dear diary,\nnothing happened.\n");
  Tmux term(upgrade_in(dir, "upgrade -k key -p --work-factor 12 notes",
                       std::string(BELZ_AGE_TOOL) + " -d -o back.txt notes.age; echo age=$?; "));
  answer(term, "Enter passphrase:", "correct horse");
  answer(term, "Confirm passphrase:", "correct horse");
  ASSERT_TRUE(term.wait_for("status=0")) << term.screen_text();
  EXPECT_TRUE(term.wait_for("notes: 30 characters upgraded")) << term.screen_text();
  EXPECT_EQ(read_bytes(dir / "notes.age").find("\n-> scrypt "), 21u);
  EXPECT_EQ(term.screen_text().find("horse"), std::string::npos) << term.screen_text();
  // age asks on the same terminal, below the program's questions.
  ASSERT_TRUE(eventually([&] {
    const std::string screen = term.screen_text();
    return screen.find("Enter passphrase:", screen.find("status=0")) != std::string::npos;
  })) << term.screen_text();
  term.type("correct horse");
  term.keys({"Enter"});
  ASSERT_TRUE(term.wait_for("age=0")) << term.screen_text();
  EXPECT_EQ(read_bytes(dir / "back.txt"), "Dear diary,\r\nnothing happened.\r\n");
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "after"); }));
  EXPECT_EQ(read_bytes(dir / "after"), read_bytes(dir / "before"));
}

TEST(UpgradeTerminal, TwoPassphrasesThatDifferWriteNothing) {
  TempDir dir;
  write_bytes(dir / "notes.txt", "text\n");
  Tmux term(upgrade_in(dir, "upgrade -k key -p notes", ""));
  answer(term, "Enter passphrase:", "one");
  answer(term, "Confirm passphrase:", "two");
  ASSERT_TRUE(term.wait_for("status=1")) << term.screen_text();
  EXPECT_TRUE(term.wait_for("belzanthor: the passphrases do not match")) << term.screen_text();
  EXPECT_FALSE(std::filesystem::exists(dir / "notes.age"));
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "after"); }));
  EXPECT_EQ(read_bytes(dir / "after"), read_bytes(dir / "before"));
}

// Ctrl-D at either question ends the run as at the keys' prompt: exit 1,
// a failed run, not 2, the usage's; nothing written.
TEST(UpgradeTerminal, CtrlDAtAPassphrasePromptEndsWithOne) {
  for (const bool at_confirm : {false, true}) {
    TempDir dir;
    write_bytes(dir / "notes.txt", "text\n");
    Tmux term(upgrade_in(dir, "upgrade -k key -p notes", ""));
    if (at_confirm) answer(term, "Enter passphrase:", "one");
    ASSERT_TRUE(term.wait_for(at_confirm ? "Confirm passphrase:" : "Enter passphrase:"))
        << term.screen_text();
    term.keys({"C-d"});
    ASSERT_TRUE(term.wait_for("status=1")) << at_confirm << term.screen_text();
    EXPECT_TRUE(term.wait_for("belzanthor: no passphrase given")) << term.screen_text();
    EXPECT_FALSE(std::filesystem::exists(dir / "notes.age"));
  }
}

// Ctrl-C at the passphrase prompt ends the run by the signal: nothing
// written, the old file kept though --remove-old was asked, the terminal as
// it was.
TEST(UpgradeTerminal, CtrlCAtThePassphraseKeepsEverything) {
  TempDir dir;
  write_bytes(dir / "notes.txt", "text\n");
  Tmux term("trap true INT; " + upgrade_in(dir, "upgrade -k key -p --remove-old notes", ""));
  answer(term, "Enter passphrase:", "half");
  ASSERT_TRUE(term.wait_for("Confirm passphrase:")) << term.screen_text();
  term.type("ha");
  term.keys({"C-c"});
  ASSERT_TRUE(term.wait_for("status=130")) << term.screen_text();
  EXPECT_EQ(term.screen_text().find("belzanthor:"), std::string::npos) << term.screen_text();
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "after"); }));
  EXPECT_EQ(read_bytes(dir / "after"), read_bytes(dir / "before"));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"after", "before", "notes"}));
}

// Ctrl-C while the age file is being written, its input a FIFO whose
// writer has handed over part of the old file and holds on (the shell
// holds the FIFO open first, so that the program does not find it empty):
// the part written goes, the run ends by the signal.
TEST(UpgradeTerminal, CtrlCWhileWritingLeavesNoAgeFile) {
  if (age_missing()) GTEST_SKIP() << "the age tool is not installed";
  TempDir dir;
  write_bytes(dir / "notes.txt", std::string(400000, 'n'));
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::string program = shell_quote(program_path());
  const std::string recipient = "age1ql3z7hjy54pw3hyww5ayyfg7zqgvc7w3j2elw8zmrj2kg5sfn9aqmcac8p";
  Tmux term("trap true INT; cd " + shell_quote(dir.path().string()) + " && " + program +
            " encrypt -q -k key -o notes notes.txt && rm notes.txt && " +
            "exec 3<>fifo; { head -c 400000 notes; echo > handed; sleep 600; } >&3 & " + program +
            " upgrade -k key -r " + recipient + " -o fifo.age fifo; echo status=$?; sleep 600");
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "handed"); }));
  term.keys({"C-c"});
  ASSERT_TRUE(term.wait_for("status=130")) << term.screen_text();
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"fifo", "handed", "notes"}));
}

}  // namespace
}  // namespace belz::testing
