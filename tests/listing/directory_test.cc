#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cipher/cipher.h"
#include "editor/editor.h"
#include "listing/listing.h"
#include "listing/listing_fixture.h"
#include "support/test_support.h"

namespace belz::listing {
namespace {

using testing::Session;
using testing::TempDir;

// Runs the listing over the keys. True when it ran to its end, false when it
// stopped at a wait for a key that the script does not hold: the screen
// shown then is the one to check.
bool run_listing(Session& session) {
  try {
    directory(session.console, session.state);
    return true;
  } catch (const console::ScriptExhausted&) {
    return false;
  }
}

std::vector<std::string> screen(std::vector<std::string> rows) {
  rows.resize(console::kRows);
  return rows;
}

// The first page after Enter alone: the prompt, the heading, the names.
std::vector<std::string> first_page(const std::vector<std::string>& names, bool more) {
  std::vector<std::string> rows = {"", "File Name (Enter for *.*):", "",
                                   "", "Directory listing of *.*:",  ""};
  rows.insert(rows.end(), names.begin(), names.end());
  rows.insert(rows.end(), {"", "", more ? ".....more" : "Press any key..."});
  return screen(rows);
}

// A page after a pause: the heading without the prompt, then the names.
std::vector<std::string> later_page(const std::vector<std::string>& names, bool more) {
  std::vector<std::string> rows = {"Directory listing of *.*:", ""};
  rows.insert(rows.end(), names.begin(), names.end());
  rows.insert(rows.end(), {"", "", more ? ".....more" : "Press any key..."});
  return screen(rows);
}

std::vector<std::string> numbered_names(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) {
    names.push_back("file" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt");
  }
  return names;
}

std::vector<std::string> slice(const std::vector<std::string>& names, std::size_t from,
                               std::size_t to) {
  return {names.begin() + static_cast<std::ptrdiff_t>(from),
          names.begin() + static_cast<std::ptrdiff_t>(to)};
}

class ListingTest : public ::testing::Test {
 protected:
  void make_files(const std::vector<std::string>& names) {
    for (const auto& name : names) testing::write_bytes(folder_ / name, "x");
  }

  TempDir folder_;
  InFolder inside_{folder_.path()};
  Session session_;
};

TEST_F(ListingTest, EnterAloneListsEveryOrdinaryFileOfTheCurrentFolder) {
  make_fixture(folder_.path());
  session_.keys.type("\r").type("k");
  EXPECT_TRUE(run_listing(session_));
  EXPECT_EQ(session_.rows(), first_page(kAllFixtureFiles, false));
  EXPECT_EQ(session_.keys.keys_left(), 0u);
}

TEST_F(ListingTest, PausesAfterEveryFifteenthName) {
  const struct {
    int files;
    std::vector<std::vector<std::string>> pages;  // the screen at each pause
  } cases[] = {
      {15, {first_page(numbered_names(15), true), later_page({}, false)}},
      {16, {first_page(numbered_names(15), true), later_page({"file16.txt"}, false)}},
      {30,
       {first_page(numbered_names(15), true), later_page(slice(numbered_names(30), 15, 30), true),
        later_page({}, false)}},
  };
  for (const auto& c : cases) {
    TempDir folder;
    InFolder inside(folder.path());
    for (const auto& name : numbered_names(c.files)) testing::write_bytes(folder / name, "x");
    for (std::size_t pause = 0; pause < c.pages.size(); ++pause) {
      Session session;
      session.keys.type("\r").type(std::string(pause, 'k'));
      EXPECT_FALSE(run_listing(session)) << c.files << " files, pause " << pause;
      EXPECT_EQ(session.rows(), c.pages[pause]) << c.files << " files, pause " << pause;
    }
    Session session;
    session.keys.type("\r").type(std::string(c.pages.size(), 'k'));
    EXPECT_TRUE(run_listing(session)) << c.files << " files";
  }
}

// A name of 120 characters takes two rows: the first page holds 8 of them
// below the prompt, a later page 10 below its heading.
TEST_F(ListingTest, APageOfLongNamesKeepsItsHeadingAndEveryName) {
  std::vector<std::string> names;
  for (int i = 10; i < 26; ++i) names.push_back(std::to_string(i) + std::string(118, 'n'));
  make_files(names);
  auto rows_of = [](const std::vector<std::string>& page) {
    std::vector<std::string> rows;
    for (const auto& name : page) rows.insert(rows.end(), {name.substr(0, 80), name.substr(80)});
    return rows;
  };
  const std::vector<std::vector<std::string>> pages = {
      first_page(rows_of(slice(names, 0, 8)), true),
      later_page(rows_of(slice(names, 8, 16)), false)};
  for (std::size_t pause = 0; pause < pages.size(); ++pause) {
    Session session;
    session.keys.type("\r").type(std::string(pause, 'k'));
    EXPECT_FALSE(run_listing(session)) << "pause " << pause;
    EXPECT_EQ(session.rows(), pages[pause]) << "pause " << pause;
  }
}

// Names of every length up to the longest a file may have: whatever the
// mix, each page's heading stands on its first rows and its last row ends
// the page.
TEST_F(ListingTest, NamesOfAnyLengthNeverScrollTheHeadingAway) {
  std::vector<std::string> names;
  for (std::size_t length : {1u, 79u, 80u, 81u, 159u, 160u, 161u, 239u, 240u, 241u, 255u}) {
    for (char tag : {'a', 'b', 'c'}) names.push_back(tag + std::string(length - 1, 'n'));
  }
  make_files(names);
  for (std::size_t pause = 0;; ++pause) {
    Session session;
    session.keys.type("\r").type(std::string(pause, 'k'));
    EXPECT_FALSE(run_listing(session)) << "pause " << pause;
    const std::vector<std::string> rows = session.rows();
    EXPECT_EQ(pause == 0 ? rows[4] : rows[0], "Directory listing of *.*:")
        << "pause " << pause << "\n"
        << session.text();
    const auto has = [&](const char* row) {
      return std::find(rows.begin(), rows.end(), row) != rows.end();
    };
    if (has("Press any key...")) break;
    EXPECT_TRUE(has(".....more")) << "pause " << pause << "\n" << session.text();
    ASSERT_LT(pause, names.size()) << "a page shows at least one name";
  }
}

TEST_F(ListingTest, AKeyWithoutACharacterCodeAnswersTwoPauses) {
  make_files(numbered_names(30));
  session_.keys.type("\r").press(console::key::kDown);
  EXPECT_FALSE(run_listing(session_));
  EXPECT_EQ(session_.rows(), later_page({}, false)) << "the third page's wait is next";

  TempDir folder;
  InFolder inside(folder.path());
  for (const auto& name : numbered_names(16)) testing::write_bytes(folder / name, "x");
  Session session;
  session.keys.type("\r").press(console::key::kF10);
  EXPECT_TRUE(run_listing(session)) << "the second code answers the last wait";
  EXPECT_EQ(session.rows(), later_page({"file16.txt"}, false));
}

TEST_F(ListingTest, ThrowsAwayTheLineEndAnEarlierWordLeftPending) {
  make_fixture(folder_.path());
  const char* earlier_lines[] = {"notes.txt\r", "a b c\r"};
  for (const char* earlier : earlier_lines) {
    Session session;
    session.keys.type(earlier);
    session.console.read_word();
    session.state.torment = 1;
    session.keys.type("*.c\r").type("k");
    EXPECT_TRUE(run_listing(session)) << earlier;
    EXPECT_EQ(session.rows()[4], "Directory listing of *.c:") << earlier;
    EXPECT_EQ(session.rows()[6], "gamma.c") << earlier;
    EXPECT_EQ(session.state.torment, 0) << earlier;
  }
}

// The throw-away read takes the line feed and at most 77 characters before
// it; what a longer line leaves is read as the pattern.
TEST_F(ListingTest, TheThrowAwayTakesAtMost77CharactersBeforeTheLineEnd) {
  make_fixture(folder_.path());
  const struct {
    std::string rest;  // of the earlier line, after its word
    std::string typed;
    std::string heading;
  } cases[] = {
      {" " + std::string(76, 'f'), "*.c\r", "Directory listing of *.c:"},
      {" " + std::string(77, 'f'), "", "Directory listing of *.*:"},
      {" " + std::string(77, 'f') + "*.c", "", "Directory listing of *.c:"},
  };
  for (const auto& c : cases) {
    Session session;
    session.keys.type("word" + c.rest + "\r");
    session.console.read_word();
    session.state.torment = 1;
    session.keys.type(c.typed).type("k");
    EXPECT_TRUE(run_listing(session)) << c.rest.size();
    // Nothing typed ends no line, so the heading comes a row higher then.
    EXPECT_EQ(session.rows()[c.typed.empty() ? 3 : 4], c.heading) << c.rest.size();
    EXPECT_EQ(session.keys.keys_left(), 0u) << c.rest.size();
  }
}

// The commands that read a word leave their line end pending; the listing
// after them still waits for a pattern of its own.
TEST_F(ListingTest, WaitsForAFreshPatternAfterEveryCommandThatReadsAWord) {
  make_fixture(folder_.path());
  using Command = void (*)(console::Console&, state::SharedState&);
  const struct {
    const char* name;
    Command command;
    const char* keys;
  } cases[] = {
      {"encryption of a missing file", cipher::encrypt, "missing.txt\rk"},
      {"decryption of a missing file", cipher::decrypt, "missing.txt\rk"},
      {"the editor's Open", editor::editor, "Ogamma.c\rQ"},
      {"the editor's Open of a missing file", editor::editor, "Omissing.txt\rkQ"},
      {"the editor's Save", editor::editor, "Ssaved.txt\rQ"},
      {"the editor's save on leaving", editor::editor, "Ex\x1bQYsaved.txt\r"},
  };
  for (const auto& c : cases) {
    Session session;
    session.keys.type(c.keys);
    c.command(session.console, session.state);
    ASSERT_EQ(session.keys.keys_left(), 0u) << c.name;
    session.keys.type("*.c\r").type("k");
    EXPECT_TRUE(run_listing(session)) << c.name;
    EXPECT_EQ(session.rows()[4], "Directory listing of *.c:") << c.name;
    EXPECT_EQ(session.rows()[6], "gamma.c") << c.name;
    EXPECT_EQ(session.keys.keys_left(), 0u) << c.name;
  }
}

// A word read ended by Ctrl-D leaves no line end behind: the first line
// typed afterwards is the pattern.
TEST_F(ListingTest, AfterAnEndedWordTheFirstLineIsThePattern) {
  make_fixture(folder_.path());
  session_.keys.code(4);
  EXPECT_EQ(session_.console.read_word(), "");
  session_.state.torment = 1;
  session_.keys.type("*.c\r").type("k");
  EXPECT_TRUE(run_listing(session_)) << "a line thrown away would leave only \"k\" to read";
  EXPECT_EQ(session_.rows()[4], "Directory listing of *.c:");
  EXPECT_EQ(session_.rows()[6], "gamma.c");
  EXPECT_EQ(session_.state.torment, 0);
}

TEST_F(ListingTest, WithNothingPendingTheFirstLineIsThePattern) {
  make_fixture(folder_.path());
  session_.keys.type("*.c\r").type("k");
  EXPECT_TRUE(run_listing(session_)) << "a line thrown away would leave only \"k\" to read";
  EXPECT_EQ(session_.rows()[4], "Directory listing of *.c:");
  EXPECT_EQ(session_.rows()[6], "gamma.c");
  EXPECT_EQ(session_.state.torment, 0);
}

TEST_F(ListingTest, APatternLineOf79OrMoreLeavesTheRestPending) {
  const std::string name = std::string(75, 'n') + ".txt";
  make_files({name});
  const struct {
    std::string typed;
    std::string left;
  } cases[] = {{name, ""}, {name + "tail", "tail"}, {name + "*.*", "*.*"}};
  for (const auto& c : cases) {
    Session session;
    session.keys.type(c.typed + "\r").type("k");
    EXPECT_TRUE(run_listing(session)) << c.typed;
    std::vector<std::string> rows = session.rows();
    std::string heading = "Directory listing of " + name + ":";
    auto at = std::find(rows.begin(), rows.end(), heading.substr(0, console::kColumns));
    ASSERT_NE(at, rows.end()) << session.text();
    EXPECT_EQ(*(at + 1), heading.substr(console::kColumns)) << session.text();
    EXPECT_EQ(*(at + 3), name) << session.text();
    EXPECT_EQ(session.state.torment, 0);
    EXPECT_EQ(session.console.read_line(80), c.left) << c.typed;
  }
}

TEST_F(ListingTest, APatternMayBeginWithAFolderPath) {
  make_fixture(folder_.path());
  const struct {
    std::string pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"sub/*.*", {"deep.c", "inner.txt"}},
      {folder_ / "sub/*.c", {"deep.c"}},
  };
  for (const auto& c : cases) {
    Session session;
    session.keys.type(c.pattern + "\r").type("k");
    EXPECT_TRUE(run_listing(session));
    std::vector<std::string> expected = {"", "File Name (Enter for *.*): " + c.pattern, "",
                                         "", "Directory listing of " + c.pattern + ":", ""};
    expected.insert(expected.end(), c.names.begin(), c.names.end());
    expected.insert(expected.end(), {"", "", "Press any key..."});
    EXPECT_EQ(session.rows(), screen(expected)) << c.pattern;
  }
}

TEST_F(ListingTest, APatternThatFindsNothingSaysSoWithoutAHeading) {
  make_fixture(folder_.path());
  const char* patterns[] = {"nosuch/*.*", "*.xyz", "sub", "alpha.txt/*.*", "*.c ", ".hidden"};
  for (const char* pattern : patterns) {
    Session session;
    session.keys.type(pattern).type("\r").type("k");
    EXPECT_TRUE(run_listing(session)) << pattern;
    std::string prompt_row = std::string("File Name (Enter for *.*): ") + pattern;
    prompt_row.erase(prompt_row.find_last_not_of(' ') + 1);
    EXPECT_EQ(session.rows(),
              screen({"", prompt_row, "", "File does not exist...", "", "", "Press any key..."}))
        << pattern;
  }
}

TEST_F(ListingTest, EnterInAnEmptyFolderFindsNothing) {
  session_.keys.type("\r").type("k");
  EXPECT_TRUE(run_listing(session_));
  EXPECT_EQ(session_.rows()[3], "File does not exist...");
}

// Names are UTF-8; the screen shows them as the code page 437 characters
// they hold, and a control character, which would move the cursor or could
// not be typed back, as '?'.
TEST_F(ListingTest, ShowsNamesAsCodePage437Characters) {
  make_files({"caf\xc3\xa9.txt", "my  notes.txt", "tab\there.txt", "line\nfeed.txt",
              "carriage\rreturn.txt"});
  session_.keys.type("\r").type("k");
  EXPECT_TRUE(run_listing(session_));
  EXPECT_EQ(session_.rows(), first_page({"caf\x82.txt", "carriage?return.txt", "line?feed.txt",
                                         "my  notes.txt", "tab?here.txt"},
                                        false));
}

TEST_F(ListingTest, AfterTheEndOfInputListsEveryFile) {
  make_files({"one.txt", "two.txt"});
  const std::int16_t torments[] = {0, 1};
  for (std::int16_t torment : torments) {
    Session session;
    session.state.torment = torment;
    session.keys.code(4).type("k");  // Ctrl-D at the start of a line
    EXPECT_TRUE(run_listing(session)) << "torment " << torment;
    EXPECT_TRUE(session.console.input_ended());
    // Ctrl-D ends no line, so the cursor stays on the prompt's row.
    EXPECT_EQ(session.rows(),
              screen({"", "File Name (Enter for *.*):", "", "Directory listing of *.*:", "",
                      "one.txt", "two.txt", "", "", "Press any key..."}))
        << "torment " << torment;
    EXPECT_EQ(session.state.torment, 0);
  }
}

}  // namespace
}  // namespace belz::listing
