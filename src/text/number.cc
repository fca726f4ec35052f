/*
 * Parses typed text by hand, with a fixed set of white space and 16-bit wraparound, so that
 * neither locale nor int size changes the result.
 */
#include "text/number.h"

namespace belz::text {

namespace {

bool is_white(char c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace

std::int16_t number_from_text(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && is_white(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::uint16_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    // Cut to 16 bits at each digit, so any length is defined: 70000 gives 4464.
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[at] - '0'));
  }
  // Negated unsigned, so that 32768 becomes -32768 without overflow.
  if (negative) value = static_cast<std::uint16_t>(0u - value);
  return static_cast<std::int16_t>(value);
}

std::optional<std::string_view> next_word(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_white(text[at])) ++at;
  if (at >= text.size()) return std::nullopt;
  const std::size_t start = at;
  while (at < text.size() && !is_white(text[at])) ++at;
  // A view into the caller's text, valid only as long as that is.
  return text.substr(start, at - start);
}

}  // namespace belz::text
