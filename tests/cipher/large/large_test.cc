#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cipher/cipher.h"
#include "engine/large_stream.h"
#include "engine/run_plan.h"
#include "support/test_support.h"

namespace belz::cipher {
namespace {

using belz::testing::read_bytes;
using belz::testing::Session;
using belz::testing::TempDir;
using belz::testing::write_bytes;

// A script whose clock moves on by a fixed step at every look, after
// standing still for the first looks: without a step every run is shorter
// than a moment, a step of 100 ms shows the bar within a few blocks.
class SteppingKeys final : public console::ScriptedBackend {
 public:
  void step(std::int64_t step, int still_for = 0) {
    step_ = step;
    still_for_ = still_for;
  }
  std::int64_t now_ms() override {
    if (still_for_ > 0) {
      --still_for_;
      return now_;
    }
    return now_ += step_;
  }

 private:
  std::int64_t step_ = 0;
  int still_for_ = 0;
  std::int64_t now_ = 0;
};

// Keys waiting while the bar is shown are taken (Esc cancels, others are
// dropped), and a script's keys all wait at once: a clock that stands still
// during the check of an encrypted file keeps the keys for the dialogue.
constexpr int kLooksDuringACheck = 20;

std::string sample_text(std::size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "Line " + std::to_string(line) + " of a text with \xe9 and \x01 in it.\r\n";
  }
  text.resize(size);
  return text;
}

template <class Keys>
bool screen_holds(const belz::testing::ScriptedSession<Keys>& session, std::string_view text) {
  return session.text().find(text) != std::string::npos;
}

using Command = void (*)(console::Console&, state::SharedState&);

class LargeCommand : public ::testing::Test {
 protected:
  // The answers of a whole F or G run: the names, one key per entry.
  void answer(const std::string& from, const std::vector<std::string>& keys,
              const std::string& to) {
    session_.keys.type(from + "\r" + std::to_string(keys.size()) + "\r");
    for (const auto& key : keys) session_.keys.type(key + "\r");
    session_.keys.type(to + "\r");
  }
  void encrypt_file(const std::string& from, const std::string& to,
                    const std::vector<std::string>& keys = {"key"}) {
    answer(dir_ / from, keys, dir_ / to);
    session_.keys.type(" ");
    encrypt_large(session_.console, session_.state);
    EXPECT_EQ(session_.keys.keys_left(), 0u) << session_.text();
  }
  void decrypt_file(const std::string& from, const std::string& to,
                    const std::vector<std::string>& keys = {"key"}) {
    answer(dir_ / from, keys, dir_ / to);
    session_.keys.type(" ");
    decrypt_large(session_.console, session_.state);
    EXPECT_EQ(session_.keys.keys_left(), 0u) << session_.text();
  }
  // Runs a command over the script until it waits for a key the script does
  // not hold: the screen shown then is the one to check.
  void run_until_waiting(Command command) {
    testing::run_until_waiting([&] { command(session_.console, session_.state); });
  }
  std::vector<std::string> names() const { return dir_.names(); }

  TempDir dir_;
  belz::testing::ScriptedSession<SteppingKeys> session_;
};

TEST_F(LargeCommand, EncryptsWithTheDialogueOfSmallFileEncryption) {
  write_bytes(dir_ / "in.txt", "Hi\r\n");
  encrypt_file("in.txt", "out.enc", {""});  // a key of Enter alone acts as 13
  EXPECT_EQ(read_bytes(dir_ / "out.enc"), "E0d0cd");
  EXPECT_EQ(session_.state.torment, 1);
  const std::string screen = session_.text();
  const std::vector<std::string> order = {"File Name: ",
                                          "Enter the number of keys (1-15): ",
                                          "Enter code key :",
                                          "Save as File Name: ",
                                          "3 characters encrypted, 6 bytes written.",
                                          "Hit any key to continue..."};
  std::size_t at = 0;
  for (const auto& text : order) {
    at = screen.find(text, at);
    ASSERT_NE(at, std::string::npos) << text << " missing in\n" << screen;
  }
  EXPECT_EQ(session_.rows()[2], "File Name: " + dir_ / "in.txt");
}

// F and G give a new output its input's permission bits, as the command
// line does: a secret of mode 0600 is not decrypted into a file all can read.
TEST_F(LargeCommand, NewOutputsTakeTheirInputsPermissionBits) {
  write_bytes(dir_ / "in.txt", "Hi\r\n");
  ::chmod((dir_ / "in.txt").c_str(), 0600);
  encrypt_file("in.txt", "out.enc", {""});
  ::chmod((dir_ / "out.enc").c_str(), 0640);
  decrypt_file("out.enc", "back.txt", {""});
  struct stat encrypted {};
  struct stat restored {};
  ASSERT_EQ(::stat((dir_ / "back.txt").c_str(), &restored), 0);
  EXPECT_EQ(restored.st_mode & 07777, 0640u);
  encrypt_file("in.txt", "again.enc", {""});
  ASSERT_EQ(::stat((dir_ / "again.enc").c_str(), &encrypted), 0);
  EXPECT_EQ(encrypted.st_mode & 07777, 0600u);
}

TEST_F(LargeCommand, DecryptsWithTheDialogueOfSmallFileDecryption) {
  write_bytes(dir_ / "in.enc", "E0d0cd");
  decrypt_file("in.enc", "out.txt", {""});
  EXPECT_EQ(read_bytes(dir_ / "out.txt"), "Hi\r\n");
  EXPECT_EQ(session_.rows()[1], "File Name: " + dir_ / "in.enc");
  EXPECT_TRUE(screen_holds(session_, "3 characters restored, 4 bytes written."));
  EXPECT_EQ(session_.state.torment, 1);
}

TEST_F(LargeCommand, WritesTheSameFileAsSmallFileEncryption) {
  const std::vector<std::string> texts = {"", "Hello\r\nWorld\r\n", sample_text(5000),
                                          std::string("\0\x1f\x7f\x80\xff\r\n", 7)};
  for (const auto& text : texts) {
    write_bytes(dir_ / "in.txt", text);
    encrypt_file("in.txt", "large.enc", {"first", "second"});
    answer(dir_ / "in.txt", {"first", "second"}, dir_ / "small.enc");
    cipher::encrypt(session_.console, session_.state);
    EXPECT_TRUE(read_bytes(dir_ / "large.enc") == read_bytes(dir_ / "small.enc"))
        << ::testing::PrintToString(text.substr(0, 20));
  }
}

TEST_F(LargeCommand, RestoresTheSameTextAsSmallFileDecryption) {
  for (const auto& text : {std::string(), sample_text(7000)}) {
    write_bytes(dir_ / "in.txt", text);
    encrypt_file("in.txt", "in.enc", {"k1", "k2"});
    decrypt_file("in.enc", "large.txt", {"k2", "k1"});
    answer(dir_ / "in.enc", {"k2", "k1"}, dir_ / "small.txt");
    cipher::decrypt(session_.console, session_.state);
    EXPECT_TRUE(read_bytes(dir_ / "large.txt") == read_bytes(dir_ / "small.txt"));
    EXPECT_TRUE(read_bytes(dir_ / "large.txt") == text);
  }
}

TEST_F(LargeCommand, KeysWithTheSameFirstCharactersInAnyOrderRestoreTheText) {
  const std::string text = sample_text(3 * engine::kLargeBlock + 11);
  write_bytes(dir_ / "in.txt", text);
  encrypt_file("in.txt", "in.enc", {"apple", "xylophone", "q"});
  decrypt_file("in.enc", "out.txt", {"q", "a", "x"});
  EXPECT_TRUE(read_bytes(dir_ / "out.txt") == text);
}

TEST_F(LargeCommand, SavingUnderTheInputsOwnNameReplacesIt) {
  const std::string text = sample_text(2 * engine::kLargeBlock);
  write_bytes(dir_ / "file", text);
  encrypt_file("file", "file");
  const auto returns = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
  EXPECT_EQ(read_bytes(dir_ / "file").size(), 2 * (text.size() - returns));
  decrypt_file("file", "file");
  EXPECT_TRUE(read_bytes(dir_ / "file") == text);
  EXPECT_EQ(names(), std::vector<std::string>{"file"});
}

// The output is another name of the input: the input is read whole before
// the file is overwritten in place, and both names then hold the new text.
TEST_F(LargeCommand, SavingOverAnotherLinkOfTheInputKeepsTheLinks) {
  const std::string text = sample_text(3 * engine::kLargeBlock + 123);
  write_bytes(dir_ / "copy", text);
  encrypt_file("copy", "expected");
  write_bytes(dir_ / "file", text);
  std::filesystem::create_hard_link(dir_.path() / "file", dir_.path() / "link");
  encrypt_file("file", "link");
  EXPECT_TRUE(read_bytes(dir_ / "link") == read_bytes(dir_ / "expected"));
  EXPECT_TRUE(read_bytes(dir_ / "file") == read_bytes(dir_ / "expected"));
  EXPECT_EQ(std::filesystem::hard_link_count(dir_.path() / "file"), 2u);
  decrypt_file("link", "file");
  EXPECT_TRUE(read_bytes(dir_ / "link") == text);
  EXPECT_EQ(names(), (std::vector<std::string>{"copy", "expected", "file", "link"}));
}

struct BadMarker {
  const char* what;
  std::size_t text_size;  // of the text encrypted
  std::size_t marker;     // the byte made bad; counted from the end when negative
  std::string to;         // the output's name in the folder, or a device
  bool before_the_keys;
};

// G checks the first MiB before it asks for the keys; a file bad only
// further on is refused when the decryption reaches the bad marker, with
// nothing written. A device (not the null device) would keep what came
// before it, so the whole file is checked before one is written.
TEST_F(LargeCommand, AFileWithABadMarkerIsRefusedAndNothingIsWritten) {
  const std::size_t large = 3 * engine::kCheckedFirst / 2;
  const std::vector<BadMarker> cases = {
      {"the first byte", large, 1, "out.txt", true},
      {"in the first MiB", large, engine::kCheckedFirst - 101, "out.txt", true},
      {"the last byte of a small file", engine::kLargeBlock + 100, std::size_t(-1), "out.txt",
       true},
      {"the last byte of a large file", large, std::size_t(-1), "out.txt", false},
      {"the last byte, to a device", large, std::size_t(-1), "/dev/full", false},
  };
  for (const BadMarker& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(dir_ / "in.txt", sample_text(c.text_size));
    engine::NoProgress quiet;
    ASSERT_EQ(engine::encrypt_large_file(dir_ / "in.txt", dir_ / "in.enc", 'k', quiet).outcome,
              engine::StreamOutcome::done);
    std::string pairs = read_bytes(dir_ / "in.enc");
    pairs[c.marker < pairs.size() ? c.marker : pairs.size() + c.marker] = '1';
    write_bytes(dir_ / "in.enc", pairs);
    write_bytes(dir_ / "out.txt", "earlier");
    const std::string to = c.to.starts_with('/') ? c.to : dir_ / c.to;
    belz::testing::ScriptedSession<SteppingKeys> session;
    session.keys.type(dir_ / "in.enc" + "\r");
    if (!c.before_the_keys) session.keys.type("1\rkey\r" + to + "\r");
    testing::run_until_waiting([&] { decrypt_large(session.console, session.state); });
    EXPECT_TRUE(screen_holds(session, "Not a BELZANTHOR!! encrypted file!\n\nPress a key..."))
        << session.text();
    EXPECT_EQ(screen_holds(session, "Enter the number of keys"), !c.before_the_keys);
    EXPECT_EQ(read_bytes(dir_ / "out.txt"), "earlier");
    EXPECT_EQ(names(), (std::vector<std::string>{"in.enc", "in.txt", "out.txt"}));
  }
}

// A FIFO takes the text as it comes: a bad marker late in the file is
// found by the check of the whole before anything goes into it.
TEST_F(LargeCommand, ALateBadMarkerLeavesAFifoEmpty) {
  write_bytes(dir_ / "in.txt", sample_text(3 * engine::kCheckedFirst / 2));
  engine::NoProgress quiet;
  ASSERT_EQ(engine::encrypt_large_file(dir_ / "in.txt", dir_ / "in.enc", 'k', quiet).outcome,
            engine::StreamOutcome::done);
  std::string pairs = read_bytes(dir_ / "in.enc");
  pairs[pairs.size() - 1] = '1';
  write_bytes(dir_ / "in.enc", pairs);
  TempDir elsewhere;
  belz::testing::FifoReader fifo(elsewhere / "fifo");
  answer(dir_ / "in.enc", {"key"}, elsewhere / "fifo");
  run_until_waiting(&decrypt_large);
  EXPECT_TRUE(screen_holds(session_, "Not a BELZANTHOR!! encrypted file!\n\nPress a key..."))
      << session_.text();
  EXPECT_EQ(fifo.taken().size(), 0u);
}

TEST_F(LargeCommand, APlainTextIsRefused) {
  write_bytes(dir_ / "hello.txt", "Hello\r\n");
  session_.keys.type(dir_ / "hello.txt" + "\r" + " ");
  decrypt_large(session_.console, session_.state);
  EXPECT_TRUE(screen_holds(session_, "Not a BELZANTHOR!! encrypted file!"));
}

TEST_F(LargeCommand, AMissingInputIsReportedBeforeTheKeys) {
  for (Command command : {Command{&encrypt_large}, Command{&decrypt_large}}) {
    Session session;
    session.keys.type(dir_ / "missing" + "\r" + " ");
    command(session.console, session.state);
    EXPECT_EQ(session.keys.keys_left(), 0u);
    EXPECT_TRUE(screen_holds(session, "Error opening file...\n\nHit any key to continue..."))
        << session.text();
    EXPECT_FALSE(screen_holds(session, "Enter the number of keys"));
  }
}

TEST_F(LargeCommand, AnOutputThatCannotBeWrittenIsReportedAndLeavesNothing) {
  std::filesystem::create_directory(dir_ / "folder");
  write_bytes(dir_ / "in.txt", sample_text(3 * engine::kLargeBlock));
  for (const std::string& to : {dir_ / "folder", std::string("/dev/full")}) {
    Session session;
    session.keys.type(dir_ / "in.txt" + "\r1\rkey\r" + to + "\r ");
    encrypt_large(session.console, session.state);
    EXPECT_EQ(session.keys.keys_left(), 0u);
    EXPECT_TRUE(screen_holds(session, "Error writing file...\n\nHit any key to continue..."))
        << session.text();
    EXPECT_EQ(names(), (std::vector<std::string>{"folder", "in.txt"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "folder"));
  }
}

TEST_F(LargeCommand, ALongRunShowsItsProgressToTheEnd) {
  session_.keys.step(100);
  const std::string text = sample_text(6 * engine::kLargeBlock);
  write_bytes(dir_ / "in.txt", text);
  answer(dir_ / "in.txt", {"key"}, dir_ / "out.enc");
  run_until_waiting(encrypt_large);
  const std::string size = std::to_string(text.size());
  EXPECT_TRUE(screen_holds(session_, "Encrypting... (Esc cancels)\n 100% [" +
                                         std::string(32, '\xdb') + "] " + size + " of " + size +
                                         " bytes\n"))
      << session_.text();
  EXPECT_TRUE(screen_holds(session_, "bytes written.\n\nHit any key to continue..."));
}

// A Ctrl-Z ends the text as DOS text ends there: with more of the file
// after it the end line says so, and the bar fills up to it rather than
// stand part way; a Ctrl-Z as the file's last byte only marks the end.
TEST_F(LargeCommand, ACtrlZThatEndsTheTextEarlyIsSaid) {
  const struct {
    const char* name;
    std::string text;
    const char* end_line;
  } cases[] = {
      {"more after it", "Hi\r\n\x1arest", "Stopped at a Ctrl-Z: 3 characters encrypted, 6 bytes"},
      {"as the last byte", "Hi\r\n\x1a", "\n3 characters encrypted, 6 bytes"},
  };
  for (const auto& c : cases) {
    write_bytes(dir_ / "in.txt", c.text);
    encrypt_file("in.txt", "out.enc");
    EXPECT_TRUE(screen_holds(session_, c.end_line)) << c.name << '\n' << session_.text();
    EXPECT_EQ(screen_holds(session_, "Stopped"), std::string_view(c.end_line).starts_with("S"))
        << c.name;
  }
}

TEST_F(LargeCommand, TheBarOfATextEndedEarlyByACtrlZFillsUpToIt) {
  session_.keys.step(100);
  const std::string text = sample_text(4 * engine::kLargeBlock);
  write_bytes(dir_ / "in.txt", text + '\x1a' + sample_text(2 * engine::kLargeBlock));
  answer(dir_ / "in.txt", {"key"}, dir_ / "out.enc");
  run_until_waiting(encrypt_large);
  const std::string size = std::to_string(text.size());
  const auto characters =
      text.size() - static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
  EXPECT_TRUE(screen_holds(
      session_, " 100% [" + std::string(32, '\xdb') + "] " + size + " of " + size + " bytes\n"))
      << session_.text();
  EXPECT_TRUE(screen_holds(
      session_, "\nStopped at a Ctrl-Z: " + std::to_string(characters) + " characters encrypted, "))
      << session_.text();
}

// The last of the file may take a moment to reach the disk after the bar
// is full: the screen says so meanwhile.
TEST_F(LargeCommand, TheFullBarSaysSavingWhileTheOutputReachesTheDisk) {
  write_bytes(dir_ / "in.txt", sample_text(std::size_t{1} << 20));
  answer(dir_ / "in.txt", {"key"}, dir_ / "out.enc");
  run_until_waiting(encrypt_large);
  EXPECT_TRUE(
      screen_holds(session_, " 100% [" + std::string(32, '\xdb') +
                                 "] 1048576 of 1048576 bytes\nSaving...\n1023346 characters"))
      << session_.text();
}

TEST_F(LargeCommand, DecryptionShowsItsProgress) {
  write_bytes(dir_ / "in.txt", sample_text(6 * engine::kLargeBlock));
  encrypt_file("in.txt", "in.enc");
  session_.keys.step(100, kLooksDuringACheck);
  answer(dir_ / "in.enc", {"key"}, dir_ / "out.txt");
  run_until_waiting(decrypt_large);
  EXPECT_TRUE(screen_holds(session_, "Decrypting... (Esc cancels)\n 100% [")) << session_.text();
  EXPECT_TRUE(read_bytes(dir_ / "out.txt") == read_bytes(dir_ / "in.txt"));
}

TEST_F(LargeCommand, AShortRunShowsNoBar) {
  write_bytes(dir_ / "in.txt", sample_text(6 * engine::kLargeBlock));
  encrypt_file("in.txt", "out.enc");
  EXPECT_FALSE(screen_holds(session_, "Esc cancels"));
}

TEST_F(LargeCommand, ALargeInputShowsTheBarAtOnce) {
  write_bytes(dir_ / "in.txt", sample_text(std::size_t{1} << 20));
  answer(dir_ / "in.txt", {"key"}, dir_ / "out.enc");
  run_until_waiting(encrypt_large);
  EXPECT_TRUE(screen_holds(session_, "Encrypting... (Esc cancels)\n 100% [")) << session_.text();
}

TEST_F(LargeCommand, EscCancelsAndLeavesTheEarlierFileAsItWas) {
  session_.keys.step(100);
  write_bytes(dir_ / "in.txt", sample_text(6 * engine::kLargeBlock));
  write_bytes(dir_ / "out.enc", "earlier");
  answer(dir_ / "in.txt", {"key"}, dir_ / "out.enc");
  session_.keys.type("x").press(console::key::kUp).type("\x1b");
  run_until_waiting(encrypt_large);
  EXPECT_TRUE(screen_holds(session_, "Cancelled: nothing written.\n\nHit any key to continue..."))
      << session_.text();
  EXPECT_EQ(read_bytes(dir_ / "out.enc"), "earlier");
  EXPECT_EQ(names(), (std::vector<std::string>{"in.txt", "out.enc"}));
}

TEST_F(LargeCommand, EscCancelsTheCheckBeforeTheKeys) {
  write_bytes(dir_ / "in.txt", sample_text(6 * engine::kLargeBlock));
  encrypt_file("in.txt", "in.enc");
  session_.keys.step(100);
  session_.keys.type(dir_ / "in.enc" + "\r\x1b");
  run_until_waiting(decrypt_large);
  EXPECT_TRUE(screen_holds(session_, "Checking... (Esc cancels)\n"));
  EXPECT_TRUE(screen_holds(session_, "Cancelled: nothing written."));
  EXPECT_FALSE(screen_holds(session_, "Enter the number of keys"));
}

TEST_F(LargeCommand, EscCancelsDecryption) {
  write_bytes(dir_ / "in.txt", sample_text(6 * engine::kLargeBlock));
  encrypt_file("in.txt", "in.enc");
  answer(dir_ / "in.enc", {"key"}, dir_ / "out.txt");
  session_.keys.type("\x1b");
  session_.keys.step(100, kLooksDuringACheck);
  run_until_waiting(decrypt_large);
  EXPECT_TRUE(screen_holds(session_, "Decrypting... (Esc cancels)")) << session_.text();
  EXPECT_TRUE(screen_holds(session_, "Cancelled: nothing written."));
  EXPECT_EQ(names(), (std::vector<std::string>{"in.enc", "in.txt"}));
}

TEST_F(LargeCommand, ATerminalThatGoesAwayMidRunLeavesNothing) {
  session_.keys.step(100);
  write_bytes(dir_ / "in.txt", sample_text(6 * engine::kLargeBlock));
  answer(dir_ / "in.txt", {"key"}, dir_ / "out.enc");
  session_.keys.hang_up();
  EXPECT_THROW(encrypt_large(session_.console, session_.state), console::TerminalClosed);
  EXPECT_EQ(names(), std::vector<std::string>{"in.txt"});
}

TEST_F(LargeCommand, EndOfInputAtAPromptEndsTheCommandAtOnce) {
  const std::string ctrl_d = "\x04";
  write_bytes(dir_ / "in.txt", "text");
  const std::vector<std::string> scripts = {ctrl_d, dir_ / "in.txt" + "\r" + ctrl_d,
                                            dir_ / "in.txt" + "\r1\rk\r" + ctrl_d};
  for (const auto& script : scripts) {
    Session session;
    session.keys.type(script);
    encrypt_large(session.console, session.state);
    EXPECT_EQ(session.state.torment, 1);
    EXPECT_EQ(names(), std::vector<std::string>{"in.txt"});
  }
}

TEST_F(LargeCommand, ViewOutputShowsTheFirstScreenfulOfEncryptedCharacters) {
  session_.state.view_output = 1;
  write_bytes(dir_ / "in.txt", std::string(5000, 'a'));
  session_.keys.type(dir_ / "in.txt" + "\r1\r\r");  // the key Enter alone: 'a' becomes 'l'
  run_until_waiting(encrypt_large);
  const std::vector<std::string> rows = session_.rows();
  for (int row = 0; row < 23; ++row) EXPECT_EQ(rows[std::size_t(row)], std::string(80, 'l'));
  EXPECT_EQ(rows[23], "");
  EXPECT_EQ(rows[24], "Save as File Name:");
}

TEST_F(LargeCommand, ViewOutputShowsTheFirstScreenfulOfRestoredText) {
  std::string text;
  for (int line = 1; line <= 40; ++line) text += "line " + std::to_string(line) + "\r\n";
  write_bytes(dir_ / "in.txt", text);
  encrypt_file("in.txt", "in.enc");
  session_.state.view_output = 1;
  session_.keys.type(dir_ / "in.enc" + "\r1\rkey\r");
  run_until_waiting(decrypt_large);
  const std::vector<std::string> rows = session_.rows();
  EXPECT_EQ(rows[0], "line 1");
  EXPECT_EQ(rows[22], "line 23");
  EXPECT_EQ(rows[23], "");
  EXPECT_EQ(rows[24], "Save as File Name:");
}

TEST_F(LargeCommand, WithoutViewOutputNothingOfTheTextIsShown) {
  write_bytes(dir_ / "in.txt", "secret words");
  encrypt_file("in.txt", "in.enc");
  decrypt_file("in.enc", "out.txt");
  EXPECT_FALSE(screen_holds(session_, "secret"));
}

}  // namespace
}  // namespace belz::cipher
