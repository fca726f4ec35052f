#include "cli/text_forms.h"

#include <cstdio>
#include <utility>

#include "text/cp437.h"

namespace belz::cli {

void append_terminal_safe(std::string_view text, std::string& out) {
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if ((code >= 32 && code < 127) || c == '\n' || c == '\t') {
      out.push_back(c);
    } else {
      out.append(text::cp437_glyph(code));
    }
  }
}

bool Utf8ToCp437::fail(const std::string& why) {
  fault_ = "line " + std::to_string(line_) + ", column " + std::to_string(column_) + ": " + why;
  return false;
}

bool Utf8ToCp437::take(char32_t code_point, std::string& out) {
  constexpr char32_t kByteOrderMark = 0xFEFF;
  if (std::exchange(first_, false) && code_point == kByteOrderMark) return true;
  if (code_point < 128) {
    out.push_back(static_cast<char>(code_point));
  } else if (unsigned char code = text::cp437_from_code_point(code_point); code != 0) {
    out.push_back(static_cast<char>(code));
  } else {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
    return fail(std::string(name) + " is not in code page 437");
  }
  if (code_point == '\n') {
    ++line_;
    column_ = 1;
  } else {
    ++column_;
  }
  return true;
}

bool Utf8ToCp437::convert(std::string_view utf8, std::string& out) {
  if (!fault_.empty()) return false;
  for (char c : utf8) {
    if (c == '\r') {
      out.push_back(c);
      continue;
    }
    const text::Utf8Decoder::Step step = decoder_.add(static_cast<unsigned char>(c));
    if (step == text::Utf8Decoder::Step::inside) continue;
    if (step != text::Utf8Decoder::Step::character) return fail("not UTF-8");
    if (!take(decoder_.code_point(), out)) return false;
  }
  return true;
}

bool Utf8ToCp437::finish() { return fault_.empty() && (!decoder_.inside() || fail("not UTF-8")); }

}  // namespace belz::cli
