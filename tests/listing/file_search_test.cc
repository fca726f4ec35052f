#include "listing/file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "listing/listing_fixture.h"
#include "support/test_support.h"

namespace belz::listing {
namespace {

using testing::TempDir;

std::vector<std::string> search(std::string_view pattern) {
  std::vector<std::string> found;
  FileSearch ffblk;
  for (int last_file = ffblk.find_first(pattern); last_file == 0; last_file = ffblk.find_next()) {
    found.push_back(ffblk.ff_name());
  }
  return found;
}

TEST(MatchesPattern, FollowsTheDosWildcardRules) {
  const struct {
    std::string pattern;
    std::string name;
    bool expected;
  } cases[] = {
      {"*.*", "a.txt", true},
      {"*.*", "README", true},
      {"*.*", "x.tar.gz", true},
      {"*.*", "trailing.", true},
      {"*", "a.txt", true},
      {"*", "README", true},
      {"*.txt", "a.txt", true},
      {"*.txt", "B.TXT", true},
      {"*.txt", "x.y.txt", true},
      {"*.txt", "a.txt.bak", false},
      {"*.txt", "txt", false},
      {"*.txt", "a.text", false},
      {"*.", "README", true},
      {"*.", "trailing.", true},
      {"*.", "a.txt", false},
      {"README", "readme", true},
      {"readme", "README", true},
      {"README", "readme.txt", false},
      {"README", "README1", false},
      {"README.", "readme", true},
      {"README.", "readme.txt", false},
      {"READ*", "readme.txt", true},
      {"a?c.*", "abc.txt", true},
      {"a?c.*", "aXc", true},
      {"a?c.*", "ac.txt", false},
      {"a?c.*", "abbc.txt", false},
      {"ab??.*", "ab.c", true},
      {"ab??.*", "abc.c", true},
      {"ab??.*", "abcd.c", true},
      {"ab??.*", "abcde.c", false},
      {"???.*", "ab.txt", true},
      {"???.*", "abcd.txt", false},
      {"*.?", "a.c", true},
      {"*.?", "README", true},
      {"*.?", "a.cc", false},
      {"a?*", "a", true},
      {"*.tar.gz", "x.tar.gz", true},
      {"*.tar.gz", "x.gz", false},
      {"x.*", "x", true},
      {"x.*", "x.c", true},
      {"x.*", "x.tar.gz", false},
      {"a*b", "axxbxxb", true},
      {"a*b", "axxbxxc", false},
      {"*a*a*a*a*a*a*a*a*b", std::string(200, 'a'), false},
      {"a-rather-long*.mark*", kLongName, true},
      {"a-rathe.mar", kLongName, false},
      {"my notes.txt", "My Notes.TXT", true},
      {" *.*", "a.txt", false},
      {"*.txt ", "a.txt", false},
      {"caf\xc3\xa9.*", "CAF\xc3\xa9.TXT", true},
      {"caf\xc3\xa9.*", "caf\xc3\x89.txt", false},
      // By character, not by byte: one '?' stands for a character of two,
      // three or four bytes, or for one byte that is no UTF-8.
      {"caf?.txt", "caf\xc3\xa9.txt", true},
      {"caf??.txt", "caf\xc3\xa9.txt", true},  // a trailing '?' may match nothing
      {"caf?x.txt", "caf\xc3\xa9x.txt", true},
      {"caf??x.txt", "caf\xc3\xa9x.txt", false},
      {"?.txt", "\xc2\xbd.txt", true},
      {"?.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt", false},
      {"??.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt", true},
      {"?.txt", "\xf0\x9f\x98\x80.txt", true},
      {"?t?.txt", "\xe9t\xe9.txt", true},
      {"?.txt", "\xe9\xe9.txt", false},
      {"*\xc3\x9f*",
       "Stra\xc3\x9f"
       "e.txt",
       true},
      {"", "a", false},
      {".", "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches_pattern(c.pattern, c.name), c.expected)
        << "pattern \"" << c.pattern << "\", name \"" << c.name << "\"";
  }
}

TEST(FileSearch, FindsTheOrdinaryFilesThatMatchSortedByName) {
  TempDir folder;
  make_fixture(folder.path());
  InFolder inside(folder.path());
  const struct {
    const char* pattern;
    std::vector<std::string> expected;
  } cases[] = {
      {"*.*", kAllFixtureFiles},
      {"*", kAllFixtureFiles},
      {"*.txt", {"alpha.txt", "Beta.TXT", "link.txt", "my notes.txt"}},
      {"*.", {"Makefile", "README"}},
      {"readme", {"README"}},
      {"*.tar.gz", {"archive.tar.gz"}},
      {"archive.*", {}},
      {"a-rather-long*", {kLongName}},
      {"link.txt", {"link.txt"}},
      {"sub", {}},
      {"folder.txt", {}},
      {"sublink", {}},
      {"broken.txt", {}},
      {".hidden", {}},
      {".*", {}},
      {"*.xyz", {}},
      {"sub/*.*", {"deep.c", "inner.txt"}},
      {"sub/*.c", {"deep.c"}},
      {"sublink/*.txt", {"inner.txt"}},
      {"./sub/../*.c", {"gamma.c"}},
      {"sub/./inner.txt", {"inner.txt"}},
      {"sub/", {}},
      {"nosuch/*.*", {}},
      {"alpha.txt/*.*", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(search(c.pattern), c.expected) << "pattern \"" << c.pattern << "\"";
  }
}

TEST(FileSearch, TakesAnAbsoluteFolderPath) {
  TempDir folder;
  make_fixture(folder.path());
  EXPECT_EQ(search(folder / "sub/*.*"), (std::vector<std::string>{"deep.c", "inner.txt"}));
  EXPECT_EQ(search(folder / "*.c"), std::vector<std::string>{"gamma.c"});
}

TEST(FileSearch, SortsNamesThatDifferOnlyInCaseByTheirBytes) {
  TempDir folder;
  for (const char* name : {"b.txt", "a.txt", "B.txt", "A.TXT", "_.txt"}) {
    testing::write_bytes(folder / name, "x");
  }
  EXPECT_EQ(search(folder / "*.*"),
            (std::vector<std::string>{"_.txt", "A.TXT", "a.txt", "B.txt", "b.txt"}));
}

TEST(FileSearch, ListsNoDeviceOrFifo) {
  TempDir folder;
  testing::write_bytes(folder / "plain.txt", "x");
  ASSERT_EQ(mkfifo((folder / "pipe.txt").c_str(), 0600), 0);
  EXPECT_EQ(search(folder / "*.*"), std::vector<std::string>{"plain.txt"});
  EXPECT_EQ(search("/dev/null"), std::vector<std::string>{});
}

TEST(FileSearch, FindsNothingInAFolderItCannotRead) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempDir folder;
  std::filesystem::create_directory(folder.path() / "locked");
  testing::write_bytes(folder / "locked/inside.txt", "x");
  std::filesystem::permissions(folder.path() / "locked", std::filesystem::perms::none);
  EXPECT_EQ(search(folder / "locked/*.*"), std::vector<std::string>{});
  std::filesystem::permissions(folder.path() / "locked", std::filesystem::perms::owner_all);
}

TEST(FileSearch, StepsAreDefinedAtBothEnds) {
  TempDir folder;
  testing::write_bytes(folder / "only.txt", "x");
  FileSearch ffblk;
  EXPECT_EQ(ffblk.find_next(), -1);
  ASSERT_EQ(ffblk.find_first(folder / "*.*"), 0);
  EXPECT_EQ(ffblk.ff_name(), "only.txt");
  EXPECT_EQ(ffblk.find_next(), -1);
  EXPECT_EQ(ffblk.find_next(), -1);
  EXPECT_EQ(ffblk.find_first(folder / "*.*"), 0) << "a new search starts afresh";
  EXPECT_EQ(ffblk.find_first(folder / "*.c"), -1);
  EXPECT_EQ(ffblk.find_next(), -1);
}

}  // namespace
}  // namespace belz::listing
