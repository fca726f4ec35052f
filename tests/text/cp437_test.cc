/*
 * Checks the way between typed code page 437 bytes and UTF-8 paths in both directions, first by
 * tables and then by sending one string there and back. The tables compare whole strings, so they
 * also pin how many bytes or question marks come out. The last test walks a single string with
 * next_character, where each call starts at the offset the call before it left.
 */
#include "text/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace belz::text {
namespace {

// The keyboard types code page 437; names on disk are UTF-8.
TEST(PathFromTyped, TurnsEachCodeAbove127IntoItsCharacterInUtf8) {
  // A literal is split where a letter that is also a hex digit follows an escape: "\xe1e" would be
  // read as one escape.
  const struct {
    std::string typed;
    std::string path;
  } cases[] = {
      {"letter.txt", "letter.txt"},
      {"../notes/*.txt", "../notes/*.txt"},
      {"caf\x82.txt", "caf\xc3\xa9.txt"},  // é
      {"Stra\xe1"
       "e.txt",
       "Stra\xc3\x9f"
       "e.txt"},                                                 // ß
      {"\xab.txt", "\xc2\xbd.txt"},                              // ½
      {"\xc9\xcd\xbb", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},  // ╔═╗
      {"\xff", "\xc2\xa0"},                                      // the no-break space
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(path_from_typed(c.typed), c.path) << c.typed;
}

TEST(ShownFromPath, ShowsTheCharactersCodePage437HoldsAndOthersAsQuestionMarks) {
  const struct {
    const char* why;
    std::string name;
    std::string shown;
  } cases[] = {
      {"ASCII", "letter.txt", "letter.txt"},
      {"é", "caf\xc3\xa9.txt", "caf\x82.txt"},
      {"ß",
       "Stra\xc3\x9f"
       "e.txt",
       "Stra\xe1"
       "e.txt"},
      {"½", "\xc2\xbd.txt", "\xab.txt"},
      {"characters code page 437 lacks", "\xe6\x97\xa5\xe6\x9c\xac.txt", "??.txt"},
      {"a character of four bytes", "\xf0\x9f\x98\x80.txt", "?.txt"},
      {"Latin-1 bytes", "\xe9t\xe9.txt", "?t?.txt"},
      {"a cut sequence", "ab\xc3", "ab?"},
      {"a stray continuation byte",
       "a\x80"
       "b",
       "a?b"},
      {"an overlong form of '/'", "\xc0\xaf", "??"},
      {"a surrogate", "\xed\xa0\x80", "???"},
      {"control characters", "a\nb\rc\x1b\x7f", "a?b?c??"},
      {"the picture of 1 is not the character 1", "\xe2\x98\xba", "?"},
      {"a C1 control", "\xc2\x8d", "?"},
      {"the no-break space", "\xc2\xa0", "\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_from_path(c.name), c.shown) << c.why;
}

// What is shown can be typed back: every code 32-126 and 128-255 survives
// the way to a path and back.
TEST(ShownFromPath, GivesBackEveryTypedName) {
  std::string typed;
  for (int code = 32; code < 256; ++code) {
    // 127 is left out because it is shown as a question mark, as the table above has it, and so
    // could not come back.
    if (code != 127) typed.push_back(static_cast<char>(code));
  }
  EXPECT_EQ(shown_from_path(path_from_typed(typed)), typed);
}

TEST(NextCharacter, StepsOverOneCharacterOrOneByteOutsideUtf8) {
  // Characters of one, two, three and four bytes, then a lone e9: the offsets after them are 1, 3,
  // 6, 10 and 11.
  const std::string name = "a\xc3\xa9\xe2\x95\x94\xf0\x9f\x98\x80\xe9";
  std::size_t at = 0;
  EXPECT_EQ(next_character(name, at), U'a');
  EXPECT_EQ(at, 1u);
  EXPECT_EQ(next_character(name, at), U'\u00e9');
  EXPECT_EQ(at, 3u);
  EXPECT_EQ(next_character(name, at), U'\u2554');
  EXPECT_EQ(at, 6u);
  EXPECT_EQ(next_character(name, at), U'\U0001F600');
  EXPECT_EQ(at, 10u);
  // A byte outside UTF-8 comes back as kNotUtf8 plus its value, so it cannot be taken for U+00E9,
  // which has the same number.
  EXPECT_EQ(next_character(name, at), kNotUtf8 + 0xe9);
  EXPECT_EQ(at, 11u);
}

}  // namespace
}  // namespace belz::text
