// The forms text takes on its way in and out of the command line: UTF-8
// back to code page 437, and text made safe to show on a terminal. Code
// page 437 as UTF-8 is text::append_as_utf8 (text/cp437.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace belz::cli {

// Appends the text as a terminal can show it with no harm: line feeds and
// tabs as they are, printable ASCII as it is, and every other byte (escape,
// carriage return, the other control characters, 127 and above) as the
// UTF-8 of its code page 437 glyph, so that no byte of the text can steer
// the terminal.
void append_terminal_safe(std::string_view text, std::string& out);

// UTF-8 to code page 437, a block at a time: a character split between two
// blocks is carried over. A carriage return is passed on wherever it stands,
// even inside a character, and counts for no column: reading as DOS text
// drops it afterwards, as if it had never been there. A byte order mark
// (U+FEFF) as the first character, as Windows Notepad writes it, is left
// out and counts for no column, as vim reads it; anywhere else it is a
// character code page 437 lacks.
class Utf8ToCp437 {
 public:
  // Appends the code page 437 form of the block. False at the first
  // character that is not UTF-8 or that code page 437 lacks; fault() then
  // tells which and where.
  bool convert(std::string_view utf8, std::string& out);
  // False when the text ended inside a character.
  bool finish();
  // "line 3, column 7: U+20AC is not in code page 437" or "... not UTF-8".
  const std::string& fault() const { return fault_; }

 private:
  bool take(char32_t code_point, std::string& out);
  bool fail(const std::string& why);

  text::Utf8Decoder decoder_;
  std::uint64_t line_ = 1;
  std::uint64_t column_ = 1;
  bool first_ = true;
  std::string fault_;
};

}  // namespace belz::cli
