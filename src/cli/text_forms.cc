#include "cli/text_forms.h"

#include <cstdio>

#include "text/cp437.h"

namespace belz::cli {

void append_as_utf8(std::string_view cp437, std::string& out) {
  for (char c : cp437) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 128) {
      out.push_back(c);
    } else {
      out.append(text::cp437_glyph(code));
    }
  }
}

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
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\r') {
      out.push_back(c);
    } else if (needed_ > 0) {
      if ((byte & 0xC0) != 0x80) return fail("not UTF-8");
      pending_ = pending_ << 6 | (byte & 0x3F);
      ++length_;
      if (--needed_ > 0) continue;
      // Overlong forms and surrogates are not UTF-8 either.
      const bool overlong = (length_ == 2 && pending_ < 0x80) ||
                            (length_ == 3 && pending_ < 0x800) ||
                            (length_ == 4 && (pending_ < 0x10000 || pending_ > 0x10FFFF));
      if (overlong || (pending_ >= 0xD800 && pending_ <= 0xDFFF)) return fail("not UTF-8");
      if (!take(pending_, out)) return false;
    } else if (byte < 0x80) {
      if (!take(byte, out)) return false;
    } else if ((byte & 0xE0) == 0xC0 || (byte & 0xF0) == 0xE0 || (byte & 0xF8) == 0xF0) {
      needed_ = (byte & 0xE0) == 0xC0 ? 1 : (byte & 0xF0) == 0xE0 ? 2 : 3;
      pending_ = byte & (0x3F >> needed_);
      length_ = 1;
    } else {
      return fail("not UTF-8");
    }
  }
  return true;
}

bool Utf8ToCp437::finish() { return fault_.empty() && (needed_ == 0 || fail("not UTF-8")); }

}  // namespace belz::cli
