/*
 * Feeds bytes one at a time to the decoder and compares the steps it reports and the characters it
 * yields. The first two tests go through steps_of, which cuts the input into pieces and feeds a
 * refused byte again; one looks at the characters, the other at the steps. The last test drives a
 * decoder directly to see inside() and reset().
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace belz::text {
namespace {

using Step = Utf8Decoder::Step;

// Every step the decoder takes over the bytes, fed in pieces of `piece`
// bytes to a decoder that lives across them, as blocks of a file are.
std::vector<Step> steps_of(const std::string& bytes, std::size_t piece, std::u32string& out) {
  // Declared outside the loops: with pieces of one byte, a decoder made anew for each would forget
  // the c3 of é before a9 came.
  Utf8Decoder decoder;
  std::vector<Step> steps;
  // piece must not be 0, or start would never move on.
  for (std::size_t start = 0; start < bytes.size(); start += piece) {
    for (std::size_t at = start; at < bytes.size() && at < start + piece; ++at) {
      const Step step = decoder.add(static_cast<unsigned char>(bytes[at]));
      steps.push_back(step);
      if (step == Step::character) out.push_back(decoder.code_point());
      // A byte not taken is fed again, as every user does.
      if (step == Step::cut_short) --at;
    }
  }
  return steps;
}

TEST(Utf8Decoder, DecodesCharactersSplitAcrossPiecesOfEverySize) {
  const std::string text = "a\xc3\xa9\xe2\x95\x94\xf0\x9f\x98\x80z";
  // The text has 11 bytes, so the pieces run from single bytes to the whole text at once.
  for (std::size_t piece = 1; piece <= text.size(); ++piece) {
    std::u32string out;
    steps_of(text, piece, out);
    EXPECT_EQ(out, U"a\u00e9\u2554\U0001F600z") << piece;
  }
}

TEST(Utf8Decoder, TellsWhatIsNoUtf8) {
  // Overlong three-byte forms, surrogates and values past the range are told at their last byte,
  // not their first. In the last case two bytes give three steps, since "a" is first refused and
  // then taken.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<Step> steps;
  } cases[] = {
      {"a continuation byte alone", "\x80", {Step::bad}},
      {"C0 and C1 are overlong leads", "\xc0\xc1", {Step::bad, Step::bad}},
      {"F5 and above lead nothing", "\xf5\xff", {Step::bad, Step::bad}},
      {"an overlong three-byte form", "\xe0\x80\x80", {Step::inside, Step::inside, Step::bad}},
      {"a surrogate", "\xed\xa0\x80", {Step::inside, Step::inside, Step::bad}},
      {"above U+10FFFF", "\xf4\x90\x80\x80", {Step::inside, Step::inside, Step::inside, Step::bad}},
      {"a character cut short by ASCII",
       "\xc3"
       "a",
       {Step::inside, Step::cut_short, Step::character}},
  };
  for (const auto& c : cases) {
    std::u32string out;
    EXPECT_EQ(steps_of(c.bytes, c.bytes.size(), out), c.steps) << c.what;
  }
}

TEST(Utf8Decoder, SaysWhileACharacterIsBegun) {
  Utf8Decoder decoder;
  EXPECT_FALSE(decoder.inside());
  decoder.add(0xe2);
  EXPECT_TRUE(decoder.inside());
  decoder.reset();
  EXPECT_FALSE(decoder.inside());
  // Without the reset, this byte would cut the begun character short.
  EXPECT_EQ(decoder.add('x'), Step::character);
}

}  // namespace
}  // namespace belz::text
