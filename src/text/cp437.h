// Code page 437, the character set of the DOS screen, and the Unicode glyphs
// a terminal shows for it.
//
// Every cell value has a printable glyph: 0 shows as a blank, 1-31 and 127
// as the DOS pictures (☺ ♥ ♪ ► ↑ ⌂ ...), 32-126 as ASCII and 128-255 as the
// accented letters, box drawing and symbols of the code page. So no cell can
// ever send a control byte to the terminal.
#pragma once

#include <string>
#include <string_view>

namespace belz::text {

// The Unicode code point that shows the cell value.
char32_t cp437_code_point(unsigned char code);

// The glyph of the cell value as UTF-8, one to three bytes.
std::string_view cp437_glyph(unsigned char code);

// The code 128-255 whose glyph is the code point (é gives 130), or 0 when
// the upper half of the code page has no such glyph. ASCII and the pictures
// of 1-31 are not mapped back: typed text never turns into control codes.
unsigned char cp437_from_code_point(char32_t code_point);

// File names. The system's names are UTF-8, the keyboard types code page
// 437: a name is turned into a path where it is typed, and a path's name
// back into cells where it is shown, so that what is shown can be typed.

// Appends the text with every code of 128 and above as the UTF-8 of its
// glyph; the codes below stay as they are.
void append_as_utf8(std::string_view cp437, std::string& out);

// The path of a typed name: each code 128-255 becomes its character in
// UTF-8 (é, typed as 130, becomes C3 A9); codes below 128 are unchanged.
std::string path_from_typed(std::string_view typed);

// A name as the screen shows it, one cell for each character: the code page
// 437 code of each character of a UTF-8 name. A character the code page
// lacks (日), a control character (a line feed), and each byte that is not
// part of well-formed UTF-8 is shown as '?'. The cells never move the
// cursor other than forward.
std::string shown_from_path(std::string_view name);

// Added to a byte that is not part of well-formed UTF-8 by next_character:
// the result is a lone surrogate, which no UTF-8 character decodes to.
inline constexpr char32_t kNotUtf8 = 0xDC00;

// The character of the name that starts at `at`, and `at` moved past it: a
// well-formed UTF-8 sequence gives its code point; any other byte alone
// gives kNotUtf8 plus the byte. Call only while `at` is inside the name.
char32_t next_character(std::string_view name, std::size_t& at);

}  // namespace belz::text
