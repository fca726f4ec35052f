// Words and numbers as the program reads them from typed text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace belz::text {

// The number at the start of a text as atoi gives it with a 16-bit int:
// white space skipped, one optional sign, decimal digits up to the first
// other character, the value modulo 65536 read as signed; no digits give 0.
std::int16_t number_from_text(std::string_view text);

// The next word of text from `at` on, as a formatted read of a word takes
// it: white space skipped, then every character up to the next white space.
// `at` is left just after the word, or at the end when none is left
// (nullopt), so that the rest of a line is there for the next word.
std::optional<std::string_view> next_word(std::string_view text, std::size_t& at);

}  // namespace belz::text
