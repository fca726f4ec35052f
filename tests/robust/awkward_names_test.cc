// Names with blanks and characters beyond ASCII: found by the pattern as
// typed, shown one name to a line as the code page 437 characters they hold,
// and opened and saved by every command under the name as typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cipher/cipher.h"
#include "editor/buffer.h"
#include "editor/file_actions.h"
#include "listing/listing.h"
#include "support/test_support.h"

namespace belz::testing {
namespace {

const std::string kUtf8 = "caf\xc3\xa9 au lait.txt";  // é in UTF-8
const std::string kLatin1 = "\xe9t\xe9.txt";          // é in Latin-1: no UTF-8
const std::string kBlanks = "  two  blanks .txt";
const std::string kEscapes = "\x1b]0;title\x07\x1b[2J.txt";

class AwkwardNames : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& name : {kUtf8, kLatin1, kBlanks, kEscapes}) {
      write_bytes(dir_ / name, "x");
    }
  }

  // The rows of the listing of a pattern, trimmed.
  std::vector<std::string> list(const std::string& pattern) {
    Session session;
    session.keys.type(pattern + "\r").type("k");
    InFolder inside(dir_.path());
    listing::directory(session.console, session.state);
    EXPECT_EQ(session.keys.keys_left(), 0u) << session.text();
    return session.rows();
  }

  static bool has_row(const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  }

  TempDir dir_;
};

// What the screen shows of each name: é as its code page 437 cell, every
// byte that is no UTF-8 and every control character as '?'.
TEST_F(AwkwardNames, EveryNameIsListedOnItsOwnRowAsItCanBeTyped) {
  const std::vector<std::string> rows = list("");
  for (const char* shown : {"caf\x82 au lait.txt", "?t?.txt", "?]0;title??[2J.txt"}) {
    EXPECT_TRUE(has_row(rows, shown)) << shown << "\n" << ::testing::PrintToString(rows);
  }
  // Trailing blanks of a row are not told apart from the empty screen.
  EXPECT_TRUE(has_row(rows, "  two  blanks .txt")) << ::testing::PrintToString(rows);
}

TEST_F(AwkwardNames, APatternWithBlanksOrCharactersBeyondAsciiFindsItsName) {
  const struct {
    std::string pattern;  // as typed, in code page 437
    std::string shown;
  } cases[] = {
      {kBlanks, kBlanks},
      {"caf\x82*.txt", "caf\x82 au lait.txt"},
      {"caf? au*", "caf\x82 au lait.txt"},
      {"?t?.*", "?t?.txt"},
      {"  two*", kBlanks},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> rows = list(c.pattern);
    EXPECT_TRUE(has_row(rows, "Directory listing of " + c.pattern + ":")) << c.pattern;
    EXPECT_TRUE(has_row(rows, c.shown)) << c.pattern << "\n" << ::testing::PrintToString(rows);
    EXPECT_EQ(rows.size() - static_cast<std::size_t>(std::count(rows.begin(), rows.end(), "")), 4u)
        << "the prompt, the heading, one name and the last line\n"
        << ::testing::PrintToString(rows);
  }
}

// --- Names beyond ASCII through every command ---------------------------

// A name as the keyboard types it (code page 437) and as the system holds it
// (UTF-8).
struct Utf8Name {
  std::string typed;
  std::string path;
};

const Utf8Name kCafe = {"caf\x82.txt", "caf\xc3\xa9.txt"};
const Utf8Name kStrasse = {
    "Stra\xe1"
    "e.txt",
    "Stra\xc3\x9f"
    "e.txt"};
const Utf8Name kHalf = {"\xab.txt", "\xc2\xbd.txt"};
const Utf8Name kUtf8Names[] = {kCafe, kStrasse, kHalf};

class Utf8Names : public ::testing::Test {
 protected:
  using Command = void (*)(console::Console&, state::SharedState&);

  // Runs the command over the lines typed, each ended by Enter; the keys
  // after them answer its last wait.
  void run(Command command, const std::vector<std::string>& lines, std::string_view after = "") {
    Session session;
    for (const auto& line : lines) session.keys.type(line + "\r");
    session.keys.type(after);
    command(session.console, session.state);
    EXPECT_EQ(session.keys.keys_left(), 0u) << session.text();
  }
  std::string typed(const std::string& name) const { return dir_ / name; }
  std::string file(const std::string& name) const { return read_bytes(dir_ / name); }

  TempDir dir_;
};

TEST_F(Utf8Names, EAndDOpenAndSaveUnderTheNamesAsTyped) {
  for (const auto& name : kUtf8Names) {
    write_bytes(dir_ / name.path, "Hi!");
    run(cipher::encrypt, {typed(name.typed), "1", "A", typed("x" + name.typed)});
    EXPECT_EQ(file("x" + name.path), "md(0`0") << name.path;
    run(cipher::decrypt, {typed("x" + name.typed), "1", "A", typed("y" + name.typed)});
    EXPECT_EQ(file("y" + name.path), "Hi!") << name.path;
  }
  EXPECT_EQ(dir_.names(),
            (std::vector<std::string>{"Stra\xc3\x9f"
                                      "e.txt",
                                      "caf\xc3\xa9.txt", "x" + kStrasse.path, "xcaf\xc3\xa9.txt",
                                      "x\xc2\xbd.txt", "y" + kStrasse.path, "ycaf\xc3\xa9.txt",
                                      "y\xc2\xbd.txt", "\xc2\xbd.txt"}));
}

TEST_F(Utf8Names, FAndGOpenAndSaveUnderTheNamesAsTyped) {
  for (const auto& name : kUtf8Names) {
    write_bytes(dir_ / name.path, "Hi!");
    run(cipher::encrypt_large, {typed(name.typed), "1", "A", typed("x" + name.typed)}, "k");
    EXPECT_EQ(file("x" + name.path), "md(0`0") << name.path;
    run(cipher::decrypt_large, {typed("x" + name.typed), "1", "A", typed("y" + name.typed)}, "k");
    EXPECT_EQ(file("y" + name.path), "Hi!") << name.path;
  }
  EXPECT_EQ(dir_.names().size(), 9u);
}

TEST_F(Utf8Names, TheEditorOpensAndSavesUnderTheNamesAsTyped) {
  for (const auto& name : kUtf8Names) {
    write_bytes(dir_ / name.path, "Hi!");
    Session session;
    editor::Editor editor;
    session.keys.type(typed(name.typed) + "\r");
    editor::open_file(session.console, session.state, editor);
    session.keys.type(typed("x" + name.typed) + "\r");
    EXPECT_TRUE(editor::save_file(session.console, session.state, editor, true)) << name.path;
    EXPECT_EQ(file("x" + name.path), "Hi!" + std::string(77, ' ')) << name.path;
    EXPECT_EQ(session.keys.keys_left(), 0u) << session.text();
  }
}

// Every name on a row of its own, as the characters code page 437 holds:
// a character it lacks and a byte that is no UTF-8 as '?'.
TEST_F(Utf8Names, TheListingShowsEachNameAsItIsTyped) {
  for (const auto& name : kUtf8Names) write_bytes(dir_ / name.path, "x");
  write_bytes(dir_ / "\xe6\x97\xa5\xe6\x9c\xac.txt", "x");  // 日本.txt
  write_bytes(dir_ / "\xe9t\xe9.txt", "x");                 // Latin-1
  Session session;
  session.keys.type("\r").type("k");
  InFolder inside(dir_.path());
  listing::directory(session.console, session.state);
  std::vector<std::string> expected = {"",
                                       "File Name (Enter for *.*):",
                                       "",
                                       "",
                                       "Directory listing of *.*:",
                                       "",
                                       kCafe.typed,
                                       kStrasse.typed,
                                       kHalf.typed,
                                       "??.txt",
                                       "?t?.txt",
                                       "",
                                       "",
                                       "Press any key..."};
  expected.resize(console::kRows);
  EXPECT_EQ(session.rows(), expected);
}

TEST_F(Utf8Names, APatternAsTypedFindsItsName) {
  for (const auto& name : kUtf8Names) write_bytes(dir_ / name.path, "x");
  const struct {
    std::string pattern;
    std::vector<std::string> shown;
  } cases[] = {
      {kCafe.typed, {kCafe.typed}}, {"CAF\x82.*", {kCafe.typed}}, {"caf?.txt", {kCafe.typed}},
      {"?.txt", {kHalf.typed}},     {"*\xe1*", {kStrasse.typed}}, {"sub/caf?.*", {"caf\x82.c"}},
  };
  std::filesystem::create_directory(dir_ / "sub");
  write_bytes(dir_.path() / "sub" / "caf\xc3\xa9.c", "x");
  for (const auto& c : cases) {
    Session session;
    session.keys.type(c.pattern + "\r").type("k");
    InFolder inside(dir_.path());
    listing::directory(session.console, session.state);
    const std::vector<std::string> rows = session.rows();
    EXPECT_EQ(rows[4], "Directory listing of " + c.pattern + ":") << c.pattern;
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 6,
                                       rows.begin() + 6 + static_cast<long>(c.shown.size())),
              c.shown)
        << c.pattern;
    EXPECT_EQ(rows[6 + c.shown.size()], "") << c.pattern;
  }
}

}  // namespace
}  // namespace belz::testing
