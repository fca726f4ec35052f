/*
 * Plays whole dialogues with the encrypt and decrypt commands and checks what they leave behind.
 * Keys are queued in a Session before the command starts, in the order it asks for them: input
 * name, number of keys, each key, output name, and one more key where a message waits for it. The
 * checks then look at the screen rows, the files in a TempDir and the keys left over. Tests on the
 * CipherCommand fixture share one session and folder between their runs; loops over cases mostly
 * build a fresh Session, so that rows are counted from an empty screen.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/cipher.h"
#include "files/files.h"
#include "support/other_users.h"
#include "support/test_support.h"

namespace belz::cipher {
namespace {

using testing::FileSizeLimit;
using testing::names_in;
using testing::read_bytes;
using testing::Session;
using testing::TempDir;
using testing::typed;
using testing::write_bytes;

constexpr char kCtrlD = 4;
// A string of the one byte 4, to be joined to typed lines.
const std::string kEndOfInput(1, kCtrlD);

// The search goes on one character behind each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The encrypted form of n times "a" under the key "@".
std::string encrypted_a(int n) {
  std::string bytes;
  // 'a' ^ '@' is 0x61 ^ 0x40 = 0x21, which is "!", and its mark is "0": two bytes in the file for
  // each character of the text.
  for (int i = 0; i < n; ++i) bytes += "!0";
  return bytes;
}

class CipherCommand : public ::testing::Test {
 protected:
  // Runs E or D over the typed keys, which it must use up.
  void run_encrypt(const std::string& keys) { run(encrypt, keys); }
  void run_decrypt(const std::string& keys) { run(decrypt, keys); }

  // Takes either command, as both have the same signature. A key left over means that the command
  // stopped asking early, or that the test typed more than the dialogue needs; the screen's text
  // is then printed to show where it stood.
  void run(void (*command)(console::Console&, state::SharedState&), const std::string& keys) {
    session.keys.type(keys);
    command(session.console, session.state);
    EXPECT_EQ(session.keys.keys_left(), 0u) << session.text();
    // Held after refusals as much as after a finished save, since both kinds of test go through
    // here.
    EXPECT_EQ(session.state.torment, 1);
  }

  std::string path(std::string_view name) const { return dir / name; }
  std::string file(std::string_view name) const { return read_bytes(path(name)); }
  void put(std::string_view name, std::string_view bytes) const { write_bytes(path(name), bytes); }

  // The screen as it stands now, blanks trimmed, trailing blank rows dropped.
  std::vector<std::string> screen() const {
    std::vector<std::string> rows;
    // The screen counts its rows from 1 and the vector from 0, so rows[4] is the fifth row.
    for (int row = 1; row <= console::kRows; ++row) {
      rows.push_back(session.console.screen().row_trimmed(row));
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  TempDir dir;
  Session session;
};

// --- The roads through E and D -------------------------------------------

TEST_F(CipherCommand, EncryptAsksTheNamesAndTheKeysInOrder) {
  put("in", "Hi!");
  run_encrypt(typed({path("in"), "1", "A", path("out")}));
  // With a single key the prompt carries no number ("Enter code key :"); with several it does, as
  // the decrypt test below shows. The key itself appears as stars.
  const std::vector<std::string> expected = {
      "",
      "",
      "File Name: " + path("in"),
      "",
      "",
      "",
      "Enter the number of keys (1-15): 1",
      "",
      "",
      "Enter code key : *",
      "",
      "Save as File Name: " + path("out"),
  };
  EXPECT_EQ(screen(), expected);
  EXPECT_EQ(file("out"), "md(0`0");
}

// E and D give a new output its input's permission bits, as F, G and the
// command line do: a secret of mode 0600 is not decrypted into a file all
// can read. An output that replaces a file keeps that file's mode.
TEST_F(CipherCommand, NewOutputsTakeTheirInputsPermissionBits) {
  const auto mode_of = [this](std::string_view name) {
    // The word struct is needed here because the function stat() has the same name.
    struct stat status {};
    EXPECT_EQ(::stat(path(name).c_str(), &status), 0) << name;
    // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the bits for
    // the file's type.
    return status.st_mode & 07777;
  };
  put("in", "Hi!");
  ::chmod(path("in").c_str(), 0600);
  run_encrypt(typed({path("in"), "1", "A", path("out")}));
  EXPECT_EQ(mode_of("out"), 0600u);
  ::chmod(path("out").c_str(), 0640);
  // The encrypted file was changed to 0640 first, so 0640 on the new output can only come from
  // this command's own input, not from the 0600 of the text it began with.
  run_decrypt(typed({path("out"), "1", "A", path("back")}));
  EXPECT_EQ(mode_of("back"), 0640u);
  EXPECT_EQ(file("back"), "Hi!");
  put("kept", "old");
  ::chmod(path("kept").c_str(), 0664);
  // The input is 0640 and the file already there 0664, so the two rules give different answers.
  run_decrypt(typed({path("out"), "1", "A", path("kept")}));
  EXPECT_EQ(mode_of("kept"), 0664u);
}

TEST_F(CipherCommand, DecryptAsksTheNamesAndTheKeysInOrder) {
  put("in", "md(0`0");
  // The first character of each key is what counts: "Ab" gives 'A', and Enter alone gives its own
  // code, 13.
  run_decrypt(typed({path("in"), "2", "Ab", "", path("out")}));
  const std::vector<std::string> expected = {
      "",
      "File Name: " + path("in"),
      "",
      "",
      "",
      "Enter the number of keys (1-15): 2",
      "",
      "",
      "Enter code key 1: **",
      "",
      "",
      "Enter code key 2:",
      "",
      "Save as File Name: " + path("out"),
  };
  EXPECT_EQ(screen(), expected);
  // "A" and Enter alone combine to 'A' ^ 13, not 'A': wrong keys give wrong
  // text, written without a word.
  std::string wrong;
  // The text was encrypted with 'A' alone, so the 13 too many stays in each character: "Hi!" comes
  // out as "Ed,".
  for (char c : std::string("Hi!")) wrong.push_back(static_cast<char>(c ^ 13));
  EXPECT_EQ(file("out"), wrong);
}

// --- Golden files --------------------------------------------------------

// The fixtures were worked out by hand from the rules:
// short: "Hi!" with the key "A" (0x41): H^A = 0x09, below 32, so 0x09^0x64 =
//   "m" marked "d"; i^A = "(" and !^A = "`", both marked "0".
// mixed: "A.1", CR LF, 0xE9 0xFF with the keys "Kw" and "e" (0x4B^0x65 =
//   0x2E): A gives "o0"; "." gives 0, so "dd"; "1" gives 0x1F, so "{d"; the
//   line feed (the carriage return is dropped) gives "$0"; 0xE9 gives 0xC7,
//   so 0xA3 "d"; 0xFF gives 0xD1, so 0xB5 "d".
// empty: no characters, no bytes.
struct Golden {
  const char* name;
  std::initializer_list<std::string_view> keys;  // the number, then each key
};

// Each name stands for a .txt and an .enc file, and both tests below go through this list. A new
// case must therefore survive the way there and back: its lines have to end in CR LF, since
// encrypting drops the carriage return and decrypting writes it again.
const Golden kGolden[] = {
    {"short", {"1", "A"}},
    {"mixed", {"2", "Kw", "e"}},
    {"empty", {"1", "z"}},
};

std::string fixture(const std::string& name) {
  return read_bytes(std::filesystem::path(BELZ_CIPHER_FIXTURES) / name);
}

TEST(GoldenFiles, EncryptWritesExactlyTheFixture) {
  for (const Golden& golden : kGolden) {
    TempDir dir;
    Session session;
    write_bytes(dir / "in", fixture(std::string(golden.name) + ".txt"));
    // The golden keys begin with their number, so the three lists joined give the dialogue's
    // answers in order.
    session.keys.type(typed({dir / "in"})).type(typed(golden.keys)).type(typed({dir / "out"}));
    encrypt(session.console, session.state);
    EXPECT_EQ(read_bytes(dir / "out"), fixture(std::string(golden.name) + ".enc")) << golden.name;
  }
}

TEST(GoldenFiles, DecryptRestoresTheText) {
  for (const Golden& golden : kGolden) {
    TempDir dir;
    Session session;
    write_bytes(dir / "in", fixture(std::string(golden.name) + ".enc"));
    session.keys.type(typed({dir / "in"})).type(typed(golden.keys)).type(typed({dir / "out"}));
    decrypt(session.console, session.state);
    EXPECT_EQ(read_bytes(dir / "out"), fixture(std::string(golden.name) + ".txt")) << golden.name;
  }
}

// --- Reading the text ----------------------------------------------------

std::string line_feeds(int count, std::string_view tail = "") {
  // Each line is 6 bytes in the file but 5 characters to the command, which drops the carriage
  // return.
  std::string text;
  for (int i = 0; i < count; ++i) text += "line\r\n";
  return text += tail;
}

TEST_F(CipherCommand, EncryptTakesAFileOf299LineFeeds) {
  put("in", line_feeds(299, "and more text"));
  run_encrypt(typed({path("in"), "1", "k", path("out")}));
  // 299 lines of 5 characters and a tail of 13 make 1508 characters, so 3016 bytes. The tail shows
  // that line feeds are counted, not lines: this text has 300 lines.
  EXPECT_EQ(file("out").size(), 2u * (299 * 5 + 13));
}

TEST_F(CipherCommand, EncryptRefuses300LineFeedsOrMore) {
  // The last file is also too long for the buffer: the lines are told first.
  for (const std::string& text : {line_feeds(300), line_feeds(300, "x"), line_feeds(1000),
                                  line_feeds(300, std::string(24000, 'a'))}) {
    TempDir other;
    Session fresh;
    write_bytes(other / "in", text);
    // Just the file name and one key for the wait: the refusal comes before the number of keys is
    // asked.
    fresh.keys.type(typed({other / "in"})).type("k");
    encrypt(fresh.console, fresh.state);
    const std::vector<std::string> expected = {
        "     WARNING!  Your file had more than 300 lines!",
        "     Either edit the file to fit, or use the large",
        "     file encryption option.",
        "",
        "Hit any key to continue...",
    };
    std::vector<std::string> rows = fresh.rows();
    // Rows 5 to 9 hold the warning; the rows above, with the prompt and the name, differ with the
    // folder and are not compared.
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 5, rows.begin() + 10), expected);
    EXPECT_EQ(fresh.keys.keys_left(), 0u);
    EXPECT_EQ(other.names(), std::vector<std::string>{"in"});
  }
}

TEST_F(CipherCommand, EncryptTakes24000Characters) {
  // \032 is Ctrl-Z in octal. It ends the text, so what follows does not count towards the limit,
  // and the file is taken although it is longer than 24000 bytes.
  put("in", std::string(24000, 'a') + "\032the rest is not read");
  run_encrypt(typed({path("in"), "1", "k", path("out")}));
  EXPECT_EQ(file("out").size(), 48000u);
}

TEST_F(CipherCommand, EncryptRefusesMoreThan24000Characters) {
  put("in", std::string(24001, 'a'));
  run_encrypt(typed({path("in")}) + "k");
  std::vector<std::string> rows = screen();
  const std::vector<std::string> expected = {
      "     WARNING!  Your file had more than 24000 characters!",
      "     Either edit the file to fit, or use the large",
      "     file encryption option.",
      "",
      "Hit any key to continue...",
  };
  // Must hold before rows.begin() + 5 is used. The exact number also shows that no further prompt
  // came after the warning.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 5, rows.end()), expected);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"in"});
}

// Runs the command over a file of the bytes with the one key "@" (0x40), in a
// fresh session and folder, and gives back what it wrote.
std::string written_with_key_at(void (*command)(console::Console&, state::SharedState&),
                                const std::string& bytes) {
  TempDir other;
  Session fresh;
  write_bytes(other / "in", bytes);
  fresh.keys.type(typed({other / "in", "1", "@", other / "out"}));
  command(fresh.console, fresh.state);
  return read_bytes(other / "out");
}

TEST_F(CipherCommand, EncryptReadsTheTextConvention) {
  // Worked with 0x40: 'a' gives "!", 'b' gives a double quote, and a line feed (0x0A) gives 0x4A,
  // "J". Ctrl-Z is written in octal because that escape ends after three digits; "\x1acd" would
  // take the letters "cd" into it.
  const struct {
    const char* name;
    std::string text;
    std::string encrypted;  // with the key "@" (0x40)
  } cases[] = {
      {"Ctrl-Z ends the text", "ab\032cd", "!0\"0"},
      {"carriage returns dropped", "a\r\rb\r\n", "!0\"0J0"},
      {"a file of only a Ctrl-Z", "\032", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(written_with_key_at(encrypt, c.text), c.encrypted) << c.name;
}

// --- Reading the encrypted file ------------------------------------------

TEST_F(CipherCommand, DecryptRefusesWhatIsNoEncryptedFile) {
  // "Hello" fails with its first pair, for "e" is neither of the marks "0" and "d". The other two
  // begin with pairs that carry a mark, so a good beginning is not enough.
  for (const char* text : {"Hello", "x0y\r\nmore\r\n", "AdBd\r\n\r\n"}) {
    TempDir other;
    Session fresh;
    write_bytes(other / "in", text);
    fresh.keys.type(typed({other / "in"})).type("k");
    decrypt(fresh.console, fresh.state);
    std::vector<std::string> rows = fresh.rows();
    EXPECT_EQ(rows[4], "Not a BELZANTHOR!! encrypted file!") << text;
    EXPECT_EQ(rows[5], "") << text;
    EXPECT_EQ(rows[6], "Press a key...") << text;
    EXPECT_EQ(fresh.keys.keys_left(), 0u) << text;
    // The file is judged before any key is asked for.
    EXPECT_EQ(count_of(fresh.text(), "Enter the number"), 0u) << text;
    EXPECT_EQ(other.names(), std::vector<std::string>{"in"}) << text;
  }
}

TEST_F(CipherCommand, DecryptRefusesMoreThan24000Entries) {
  std::string pairs;
  // One pair more than the buffer takes, 48002 bytes in all. The next test stands on the limit
  // itself.
  for (int i = 0; i < 24001; ++i) pairs += "a0";
  put("in", pairs);
  run_decrypt(typed({path("in")}) + "k");
  const std::vector<std::string> expected = {
      "",
      "File Name: " + path("in"),
      "",
      "",
      "     WARNING!  Your file had more than 24000 characters!",
      "     Use the large file decryption option.",
      "",
      "Hit any key to continue...",
  };
  EXPECT_EQ(screen(), expected);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"in"});
}

TEST_F(CipherCommand, DecryptTakes24000EntriesAndAnOddByte) {
  std::string pairs;
  for (int i = 0; i < 24000; ++i) pairs += "a0";
  // Of the added line end the carriage return is dropped, and the line feed is a single byte that
  // makes no pair. The count stays at 24000.
  put("in", pairs + "\r\n");
  run_decrypt(typed({path("in"), "1", "a", path("out")}));
  // 'a' ^ 'a' is 0, so the output is 24000 zero bytes; the length is given because a zero byte
  // would end a plain C string.
  EXPECT_EQ(file("out"), std::string(24000, '\0'));
}

TEST_F(CipherCommand, DecryptReadsAFullFileAnEditorAddedLineEndsTo) {
  put("text", std::string(23999, 'q') + "\n");
  run_encrypt(typed({path("text"), "1", "k", path("in")}));
  // The encrypted file is full, 24000 pairs for 23999 letters and a line feed. The three line ends
  // leave three line feeds behind them, more than one odd byte, and still must not count as an
  // entry too many.
  put("in", file("in") + "\r\n\r\n\r\n");
  run_decrypt(typed({path("in"), "1", "k", path("out")}));
  // The restored line feed is written as CR LF, so the output is one byte longer than the text
  // that was encrypted.
  EXPECT_EQ(file("out"), std::string(23999, 'q') + "\r\n");
}

TEST_F(CipherCommand, DecryptTreatsShortFilesAsFewEntries) {
  // The pairs are those of the encrypt cases read backwards: "!0" is 'a' and "J0" a line feed.
  // Carriage returns go before pairs are formed, so "\r\n" leaves one byte, and a byte without a
  // partner at the end is ignored.
  const struct {
    const char* name;
    std::string bytes;
    std::string text;  // with the key "@"
  } cases[] = {
      {"one character", "\r\n", ""},
      {"three bytes give one entry", "!0!", "a"},
      {"an odd number of bytes", "!0\"0#", "ab"},
      {"a restored line feed becomes CR LF", "J0!0", "\r\na"},
      {"carriage returns anywhere are dropped", "!\r0\"\r0\r", "ab"},
      {"a Ctrl-Z ends the data", "!0\032\"0", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(written_with_key_at(decrypt, c.bytes), c.text) << c.name;
}

// --- Files that cannot be opened or written ------------------------------

TEST_F(CipherCommand, AnInputThatCannotBeOpenedIsReported) {
  std::filesystem::create_directory(path("folder"));
  for (bool encrypting : {true, false}) {
    for (const char* name : {"missing", "folder", "no/such/folder/file"}) {
      Session fresh;
      fresh.keys.type(typed({path(name)})).type("k");
      (encrypting ? encrypt : decrypt)(fresh.console, fresh.state);
      std::vector<std::string> rows = fresh.rows();
      // The encrypt screen has two empty rows above the name and the decrypt screen one, which
      // moves the rows below by one.
      int first = encrypting ? 2 : 1;
      EXPECT_EQ(rows[static_cast<std::size_t>(first)], "File Name: " + path(name)) << name;
      EXPECT_EQ(rows[static_cast<std::size_t>(first + 2)], "Error opening file...") << name;
      EXPECT_EQ(rows[static_cast<std::size_t>(first + 4)], "Hit any key to continue...") << name;
      EXPECT_EQ(fresh.keys.keys_left(), 0u) << name;
      EXPECT_EQ(fresh.state.torment, 1) << name;
    }
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"folder"});
}

TEST_F(CipherCommand, AReadErrorCountsAsAFileThatCannotBeOpened) {
  // Reading this process's memory from address 0 opens fine and then fails.
  const std::string unreadable = "/proc/self/mem";
  // Makes sure that opening works, so that the message below comes from the failed read and not
  // from the open.
  ASSERT_TRUE(files::TextReader::open(unreadable).has_value());
  for (bool encrypting : {true, false}) {
    Session fresh;
    fresh.keys.type(typed({unreadable})).type("k");
    (encrypting ? encrypt : decrypt)(fresh.console, fresh.state);
    EXPECT_NE(fresh.text().find("Error opening file..."), std::string::npos) << fresh.text();
    EXPECT_EQ(count_of(fresh.text(), "Enter the number"), 0u);
    EXPECT_EQ(fresh.keys.keys_left(), 0u);
  }
}

TEST_F(CipherCommand, AnOutputThatCannotBeWrittenIsReportedAndHarmsNothing) {
  std::filesystem::create_directory(path("folder"));
  // A file inside the folder, to show that a save onto the folder's name leaves its contents
  // alone.
  put("folder/kept", "old");
  put("plain", "text");
  put("enc", "!0");
  // A terminal is refused: a file's text must not reach a screen raw.
  int master = -1;
  int terminal = -1;
  char pty[256] = {};
  // openpty() writes the terminal's name into pty, and that name is typed below as an output file.
  // The master side is kept to see whether anything arrives.
  ASSERT_EQ(::openpty(&master, &terminal, pty, nullptr, nullptr), 0);
  for (bool encrypting : {true, false}) {
    for (const std::string& out :
         {path("folder"), std::string("/dev/full"), path("no/such/x"), std::string(pty)}) {
      Session fresh;
      fresh.keys.type(typed({path(encrypting ? "plain" : "enc"), "1", "@", out})).type("k");
      (encrypting ? encrypt : decrypt)(fresh.console, fresh.state);
      std::vector<std::string> rows = fresh.rows();
      // Found by its text instead of a row number, because the two commands place their prompts
      // differently.
      auto save = std::find(rows.begin(), rows.end(), "Save as File Name: " + out);
      ASSERT_NE(save, rows.end()) << out << "\n" << fresh.text();
      // The checks below read up to four rows behind the prompt.
      ASSERT_GE(rows.end() - save, 5) << out;
      EXPECT_EQ(*(save + 2), "Error writing file...") << out;
      EXPECT_EQ(*(save + 4), "Hit any key to continue...") << out;
      EXPECT_EQ(fresh.keys.keys_left(), 0u) << out;
      // The exact list also rules out a temporary file left beside the output.
      EXPECT_EQ(dir.names(), (std::vector<std::string>{"enc", "folder", "plain"})) << out;
      EXPECT_EQ(names_in(path("folder")), std::vector<std::string>{"kept"}) << out;
      EXPECT_EQ(file("folder/kept"), "old") << out;
    }
  }
  // With a timeout of 0 poll() returns at once, and 0 means that no byte waits. The terminal side
  // is closed after this, for a hang-up would be reported as an event too.
  pollfd shown{master, POLLIN, 0};
  EXPECT_EQ(::poll(&shown, 1, 0), 0) << "something reached the terminal";
  ::close(terminal);
  ::close(master);
}

// The save follows a link itself, so it keeps the kernel's rule for links
// in a folder shared by all (/tmp) itself: another user's link there is
// not followed, and the screen says what it says of any save that fails.
TEST_F(CipherCommand, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  const std::optional<uid_t> other = testing::spare_user();
  if (!other) GTEST_SKIP() << "only root can make another user's link";
  put("plain", "text");
  put("enc", "!0");
  put("victim", "old");
  testing::make_shared_folder(dir.path() / "shared", ::geteuid());
  // Two links to one file in the same shared folder, different in their owner alone, so that the
  // owner must be what decides.
  testing::make_link_of(dir.path() / "victim", dir.path() / "shared/planted", *other);
  testing::make_link_of(dir.path() / "victim", dir.path() / "shared/mine", ::geteuid());
  for (bool encrypting : {true, false}) {
    Session planted;
    planted.keys.type(typed({path(encrypting ? "plain" : "enc"), "1", "@", path("shared/planted")}))
        .type("k");
    (encrypting ? encrypt : decrypt)(planted.console, planted.state);
    const std::vector<std::string> rows = planted.rows();
    auto save = std::find(rows.begin(), rows.end(), "Save as File Name: " + path("shared/planted"));
    ASSERT_NE(save, rows.end()) << planted.text();
    ASSERT_GE(rows.end() - save, 5);
    EXPECT_EQ(*(save + 2), "Error writing file...");
    EXPECT_EQ(*(save + 4), "Hit any key to continue...");
    EXPECT_EQ(planted.keys.keys_left(), 0u);
    // The text behind the link is what matters: had the save gone through it, "old" would be gone.
    EXPECT_EQ(file("victim"), "old");

    Session own;
    own.keys.type(typed({path(encrypting ? "plain" : "enc"), "1", "@", path("shared/mine")}));
    (encrypting ? encrypt : decrypt)(own.console, own.state);
    EXPECT_EQ(own.text().find("Error writing file..."), std::string::npos) << own.text();
    // The user's own link is followed, so the file it points to changes. It is put back below
    // because the round for decrypt starts from "old" again.
    EXPECT_NE(file("victim"), "old");
    put("victim", "old");
  }
  EXPECT_EQ(names_in(dir.path() / "shared"), (std::vector<std::string>{"mine", "planted"}));
}

TEST_F(CipherCommand, ASaveThatFailsPartWayLeavesTheOldFileAndNoTemporaryFile) {
  // Both outputs pass the limit of 50 bytes set below: 200 bytes when encrypting, 100 when
  // decrypting.
  put("plain", std::string(100, 'a'));
  put("enc", encrypted_a(100));
  for (bool encrypting : {true, false}) {
    put("out", "old");
    Session fresh;
    fresh.keys.type(typed({path(encrypting ? "plain" : "enc"), "1", "@", path("out")})).type("k");
    {
      // Has a block of its own, so that the limit object is gone before the next round's put().
      FileSizeLimit limit(50);
      (encrypting ? encrypt : decrypt)(fresh.console, fresh.state);
    }
    EXPECT_NE(fresh.text().find("Error writing file..."), std::string::npos) << fresh.text();
    EXPECT_EQ(fresh.keys.keys_left(), 0u);
    EXPECT_EQ(file("out"), "old");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"enc", "out", "plain"}));
  }
}

TEST_F(CipherCommand, SavingOverTheInputReplacesIt) {
  put("text", "Hi!");
  // Input and output are one file, so the text has to be read in full before the output takes its
  // place.
  run_encrypt(typed({path("text"), "1", "A", path("text")}));
  EXPECT_EQ(file("text"), "md(0`0");
  run_decrypt(typed({path("text"), "1", "A", path("text")}));
  EXPECT_EQ(file("text"), "Hi!");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"text"});
}

// --- The input stream ----------------------------------------------------

TEST_F(CipherCommand, EndOfInputEndsTheCommandAtOnceWithNothingWritten) {
  // Serves both commands: as plain text it is two characters, as an encrypted file one pair.
  put("in", "!0");
  const struct {
    const char* at;
    std::string keys;
    const char* prompt;
  } cases[] = {
      {"the file name", kEndOfInput, "File Name:"},
      {"the number of keys", typed({path("in")}) + kEndOfInput, "Enter the number of keys"},
      {"the output name", typed({path("in"), "1", "k"}) + kEndOfInput, "Save as File Name:"},
  };
  for (bool encrypting : {true, false}) {
    for (const auto& c : cases) {
      Session fresh;
      fresh.keys.type(c.keys);
      (encrypting ? encrypt : decrypt)(fresh.console, fresh.state);
      EXPECT_EQ(fresh.keys.keys_left(), 0u) << c.at;
      // Exactly once: the prompt at which the input ended is not asked again.
      EXPECT_EQ(count_of(fresh.text(), c.prompt), 1u) << c.at << "\n" << fresh.text();
      EXPECT_TRUE(fresh.console.input_ended()) << c.at;
      EXPECT_EQ(dir.names(), std::vector<std::string>{"in"}) << c.at;
    }
  }
}

// Ctrl-D ends the one dialogue it was typed in: the next command reads its
// answers afresh.
TEST_F(CipherCommand, AfterAnEndedDialogueTheNextCommandAsksAfresh) {
  put("in", "Hi!");
  // Ends the dialogue at the file name, at the number of keys and at the output name.
  const std::string ended[] = {kEndOfInput, typed({path("in")}) + kEndOfInput,
                               typed({path("in"), "1", "k"}) + kEndOfInput};
  for (const auto& keys : ended) {
    Session fresh;
    // Both dialogues are queued at once. The first encrypt() stops at the Ctrl-D and must leave
    // the rest for the second, which then finds a full set of answers.
    fresh.keys.type(keys).type(typed({path("in"), "1", "A", path("enc")}));
    encrypt(fresh.console, fresh.state);
    encrypt(fresh.console, fresh.state);
    EXPECT_EQ(fresh.keys.keys_left(), 0u) << keys;
    EXPECT_EQ(file("enc"), "md(0`0") << keys;
    // Removed so that the next round's check cannot read this round's file.
    std::filesystem::remove(path("enc"));
  }
}

TEST_F(CipherCommand, ASecondWordOnALineAnswersTheNextPrompt) {
  put("in", "Hi!");
  run_encrypt(typed({path("in") + " 1", "A", path("enc")}));
  EXPECT_EQ(file("enc"), "md(0`0");
  // The word left over from the number's line waits past the key prompt: "A" is still taken as the
  // key, and the waiting word then answers the output name.
  run_decrypt(typed({path("enc"), "1 " + path("out"), "A"}));
  EXPECT_EQ(file("out"), "Hi!");
  // The output name was taken from the number's line: nothing typed behind
  // the prompt.
  EXPECT_EQ(screen().back(), "Save as File Name:");
}

TEST_F(CipherCommand, AnExtendedKeyAtTheWaitLeavesItsSecondCodeForTheMenu) {
  // Calls encrypt() directly because run() insists that no key is left. An arrow key arrives as
  // two codes; the wait takes the first, and the second is the one key still there.
  session.keys.type(typed({path("missing")})).press(console::key::kUp);
  encrypt(session.console, session.state);
  ASSERT_EQ(session.keys.keys_left(), 1u);
  EXPECT_EQ(session.console.read_key(), console::key::kUp);
}

// --- View Output ---------------------------------------------------------

TEST_F(CipherCommand, ViewOutputShowsTheEncryptedCharactersAsOneRun) {
  put("in", "A.1\r\n\xe9\xff");
  session.state.view_output = 1;
  run_encrypt(typed({path("in"), "2", "K", "e", path("out")}));
  std::vector<std::string> rows = screen();
  ASSERT_GE(rows.size(), 2u);
  // One character for each pair, without its mark. The key is 'K' ^ 'e' = 0x2E, so the line feed
  // shows as "$" (0x0A ^ 0x2E = 0x24) and does not break the row.
  EXPECT_EQ(rows[rows.size() - 2], "od{$\xa3\xb5");
  EXPECT_EQ(rows.back(), "Save as File Name: " + path("out"));
}

TEST_F(CipherCommand, ViewOutputShowsTheRestoredTextWithItsLineBreaks) {
  put("in", "Hi!\r\n\x01\x03 ok");
  session.keys.type(typed({path("in"), "1", "@", path("enc")}));
  // Encrypted before view_output is set, so that the rows checked below come from decrypting.
  encrypt(session.console, session.state);
  session.state.view_output = 1;
  run_decrypt(typed({path("enc"), "1", "@", path("out")}));
  std::vector<std::string> rows = screen();
  ASSERT_GE(rows.size(), 3u);
  // Unlike the encrypted run, restored text breaks at its line end and takes two rows. Codes 1 and
  // 3 stand on the screen as characters instead of acting as controls.
  EXPECT_EQ(rows[rows.size() - 3], "Hi!");
  EXPECT_EQ(rows[rows.size() - 2], "\x01\x03 ok");
  EXPECT_EQ(rows.back(), "Save as File Name: " + path("out"));
  // Showing the text does not change what is saved.
  EXPECT_EQ(file("out"), "Hi!\r\n\x01\x03 ok");
}

}  // namespace
}  // namespace belz::cipher
