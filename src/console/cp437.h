// Code page 437, the character set of the DOS screen, and the Unicode glyphs
// a terminal shows for it.
//
// Every cell value has a printable glyph: 0 shows as a blank, 1-31 and 127
// as the DOS pictures (☺ ♥ ♪ ► ↑ ⌂ ...), 32-126 as ASCII and 128-255 as the
// accented letters, box drawing and symbols of the code page. So no cell can
// ever send a control byte to the terminal.
#pragma once

#include <string_view>

namespace belz::console {

// The Unicode code point that shows the cell value.
char32_t cp437_code_point(unsigned char code);

// The glyph of the cell value as UTF-8, one to three bytes.
std::string_view cp437_glyph(unsigned char code);

// The code 128-255 whose glyph is the code point (é gives 130), or 0 when
// the upper half of the code page has no such glyph. ASCII and the pictures
// of 1-31 are not mapped back: typed text never turns into control codes.
unsigned char cp437_from_code_point(char32_t code_point);

}  // namespace belz::console
