// Waits for something other than a key, through the real decoder: a FIFO
// with no writer yet, a FIFO nobody drains. One Esc, told from a key's
// sequence by the same pause as at a prompt, ends the wait at once, and the
// message that follows stays until its own key; keys typed while the wait
// goes on are kept for what follows; a key dropped at the notice of a
// terminal too small leaves the wait free to go on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <string_view>

#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

// What a FIFO holds before a write to it waits, on Linux.
constexpr int kFifoHolds = 65536;
constexpr std::string_view kWaitingForFf = "Waiting for a program to write to ff... (Esc cancels)";

void answer(Tmux& term, std::string_view prompt, std::string_view text) {
  ASSERT_TRUE(term.wait_for(prompt)) << term.screen_text();
  term.type(text);
  term.keys({"Enter"});
}

bool screen_has(const Tmux& term, std::string_view text) {
  return term.screen_text().find(text) != std::string::npos;
}

// The program in a folder of its own that holds the FIFO "ff".
class FifoInTerminal : public ::testing::Test {
 protected:
  FifoInTerminal() { EXPECT_EQ(::mkfifo((dir_ / "ff").c_str(), 0600), 0); }

  // Writes the text into ff and closes it: a program that came and went.
  void write_ff(std::string_view text) {
    const int fd = ::open((dir_ / "ff").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }

  TempDir dir_;
  Tmux term_{"cd " + shell_quote(dir_.path().string()) + " && exec " + shell_quote(program_path())};
};

// From the menu (or, for the editor's Open, the editor's menu), the
// command started on the file: F given one key as well.
void start(Tmux& term, std::string_view command, std::string_view file) {
  if (command == "o") {
    term.type("t");
    ASSERT_TRUE(term.wait_for("Text Editor Menu")) << term.screen_text();
  }
  term.type(command);
  answer(term, "File Name:", file);
  if (command != "f") return;
  answer(term, "Enter the number of keys (1-15):", "1");
  answer(term, "Enter code key :", "k");
}

// A command's wait for ff's first writer, what one Esc then shows, and the
// screen its key goes back to.
struct WriterWait {
  const char* name;
  const char* command;
  const char* message;
  const char* back;
};

void PrintTo(const WriterWait& wait, std::ostream* out) { *out << wait.name; }

class EscAtAWriterWait : public FifoInTerminal, public ::testing::WithParamInterface<WriterWait> {};

TEST_P(EscAtAWriterWait, OneEscCancelsAndItsMessageWaitsForItsKey) {
  ASSERT_TRUE(term_.wait_for("Coice:")) << term_.screen_text();
  ASSERT_NO_FATAL_FAILURE(start(term_, GetParam().command, "ff"));
  ASSERT_TRUE(term_.wait_for(kWaitingForFf)) << term_.screen_text();
  term_.keys({"Escape"});
  ASSERT_TRUE(term_.wait_for(GetParam().message)) << term_.screen_text();
  ASSERT_TRUE(term_.wait_for("Hit any key to continue...")) << term_.screen_text();
  // The Esc was one key: nothing is left to answer the message.
  ASSERT_TRUE(eventually([&] { return term_.unread_input() == 0; }));
  EXPECT_FALSE(screen_has(term_, GetParam().back)) << term_.screen_text();
  term_.type(" ");
  ASSERT_TRUE(term_.wait_for(GetParam().back)) << term_.screen_text();
  if (std::string_view(GetParam().command) == "o") term_.type("q");
  EXPECT_EQ(term_.quit_from_menu(), 0) << term_.screen_text();
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"ff"});
}

INSTANTIATE_TEST_SUITE_P(
    Commands, EscAtAWriterWait,
    ::testing::Values(WriterWait{"Encrypt", "e", "Error opening file...", "Coice:"},
                      WriterWait{"Decrypt", "d", "Error opening file...", "Coice:"},
                      WriterWait{"EditorOpen", "o", "Error opening file...", "Text Editor Menu"},
                      WriterWait{"LargeEncrypt", "f", "Cancelled: nothing written.", "Coice:"}),
    [](const auto& test) { return std::string(test.param.name); });

// The answers typed while E waits for ff's writer are the answers of the
// dialogue that follows once the writer has come.
TEST_F(FifoInTerminal, KeysTypedWhileWaitingForTheWriterAreKept) {
  ASSERT_TRUE(term_.wait_for("Coice:")) << term_.screen_text();
  ASSERT_NO_FATAL_FAILURE(start(term_, "e", "ff"));
  ASSERT_TRUE(term_.wait_for(kWaitingForFf)) << term_.screen_text();
  term_.type("1");
  term_.keys({"Enter"});
  term_.type("k");
  term_.keys({"Enter"});
  // Taken by the program while it still waits.
  ASSERT_TRUE(eventually([&] { return term_.unread_input() == 0; }));
  ASSERT_FALSE(screen_has(term_, "Enter the number of keys")) << term_.screen_text();
  ASSERT_NO_FATAL_FAILURE(write_ff("AB"));
  ASSERT_TRUE(term_.wait_for("Save as File Name:")) << term_.screen_text();
  EXPECT_TRUE(screen_has(term_, "Enter code key : *")) << term_.screen_text();
  term_.type("out");
  term_.keys({"Enter"});
  ASSERT_TRUE(term_.wait_for("Coice:")) << term_.screen_text();
  ASSERT_TRUE(eventually([&] { return read_bytes(dir_ / "out") == "*0)0"; }))
      << read_bytes(dir_ / "out");
  EXPECT_EQ(term_.quit_from_menu(), 0) << term_.screen_text();
}

// F writes into ff, which a program holds open and never reads: once ff is
// full, the run waits, and one Esc cancels it.
TEST_F(FifoInTerminal, OneEscCancelsALargeRunWaitingToWrite) {
  const int idle_reader = ::open((dir_ / "ff").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(idle_reader, 0);
  std::string text;
  while (text.size() < 300000) text += "a line of text\r\n";
  write_bytes(dir_ / "text", text);
  ASSERT_TRUE(term_.wait_for("Coice:")) << term_.screen_text();
  ASSERT_NO_FATAL_FAILURE(start(term_, "f", "text"));
  answer(term_, "Save as File Name:", "ff");
  ASSERT_TRUE(eventually([&] {
    int held = 0;
    return ::ioctl(idle_reader, FIONREAD, &held) == 0 && held >= kFifoHolds;
  })) << term_.screen_text();
  term_.keys({"Escape"});
  ASSERT_TRUE(term_.wait_for("Cancelled: nothing written.")) << term_.screen_text();
  ASSERT_TRUE(term_.wait_for("Hit any key to continue...")) << term_.screen_text();
  ASSERT_TRUE(eventually([&] { return term_.unread_input() == 0; }));
  EXPECT_FALSE(screen_has(term_, "Coice:")) << term_.screen_text();
  term_.type(" ");
  ASSERT_TRUE(term_.wait_for("Coice:")) << term_.screen_text();
  EXPECT_EQ(term_.quit_from_menu(), 0) << term_.screen_text();
  ::close(idle_reader);
}

// A key typed at the notice of a terminal too small is dropped there; once
// the terminal is enlarged, the run still sees its writer come, with no
// other key needed.
TEST_F(FifoInTerminal, AKeyDroppedAtTheSmallNoticeLeavesTheWaitFree) {
  ASSERT_TRUE(term_.wait_for("Coice:")) << term_.screen_text();
  ASSERT_NO_FATAL_FAILURE(start(term_, "f", "ff"));
  ASSERT_TRUE(term_.wait_for(kWaitingForFf)) << term_.screen_text();
  term_.resize(60, 20);
  ASSERT_TRUE(term_.wait_for("Please enlarge")) << term_.screen_text();
  term_.type("x");
  ASSERT_TRUE(eventually([&] { return term_.unread_input() == 0; }));
  term_.resize(80, 25);
  ASSERT_TRUE(term_.wait_for(kWaitingForFf)) << term_.screen_text();
  ASSERT_NO_FATAL_FAILURE(write_ff("AB"));
  answer(term_, "Save as File Name:", "out");
  ASSERT_TRUE(term_.wait_for("Hit any key to continue...")) << term_.screen_text();
  term_.type(" ");
  ASSERT_TRUE(term_.wait_for("Coice:")) << term_.screen_text();
  EXPECT_EQ(term_.quit_from_menu(), 0) << term_.screen_text();
  EXPECT_EQ(read_bytes(dir_ / "out"), "*0)0");
}

}  // namespace
}  // namespace belz::testing
