// Numbers as the program reads them from typed text.
#pragma once

#include <cstdint>
#include <string_view>

namespace belz::text {

// The number at the start of a text as atoi gives it with a 16-bit int:
// white space skipped, one optional sign, decimal digits up to the first
// other character, the value modulo 65536 read as signed; no digits give 0.
std::int16_t number_from_text(std::string_view text);

}  // namespace belz::text
