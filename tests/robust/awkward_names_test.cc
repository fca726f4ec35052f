// Names with blanks and bytes beyond ASCII in the listing: found by the
// pattern as typed, and shown byte for byte, one name to a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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

TEST_F(AwkwardNames, EveryNameIsListedByteForByteOnItsOwnRow) {
  const std::vector<std::string> rows = list("");
  for (const std::string& name : {kUtf8, kLatin1, kEscapes}) {
    EXPECT_TRUE(has_row(rows, name)) << name;
  }
  // Trailing blanks of a row are not told apart from the empty screen.
  EXPECT_TRUE(has_row(rows, "  two  blanks .txt")) << ::testing::PrintToString(rows);
}

TEST_F(AwkwardNames, APatternWithBlanksOrBytesBeyondAsciiFindsItsName) {
  const struct {
    std::string pattern;
    std::string name;
  } cases[] = {
      {kBlanks, kBlanks},
      {"caf\xc3\xa9*.txt", kUtf8},
      {"\xe9*", kLatin1},
      {"  two*", kBlanks},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> rows = list(c.pattern);
    EXPECT_TRUE(has_row(rows, "Directory listing of " + c.pattern + ":")) << c.pattern;
    EXPECT_TRUE(has_row(rows, c.name)) << c.pattern << "\n" << ::testing::PrintToString(rows);
    const auto names = std::count_if(rows.begin(), rows.end(), [](const std::string& row) {
      return row == kUtf8 || row == kLatin1 || row == kBlanks || row == kEscapes;
    });
    EXPECT_EQ(names, 1) << c.pattern;
  }
}

}  // namespace
}  // namespace belz::testing
