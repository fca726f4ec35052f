#include "cli/messages.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace belz::cli {
namespace {

bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7f && code < 0xa0); }

// The length of the well-formed UTF-8 character at the front of text (no
// overlong form, no surrogate, nothing past U+10FFFF), with its code in
// *code; 0 when the front is not one.
std::size_t character_at(std::string_view text, char32_t* code) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
  if (length == 0 || length > text.size()) return 0;
  static constexpr char32_t kLeastOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
  char32_t value = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xc0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3f);
  }
  if (value < kLeastOfLength[length] || value > 0x10ffff || (value >= 0xd800 && value < 0xe000)) {
    return 0;
  }
  *code = value;
  return length;
}

// True when every character is well-formed UTF-8 and none is a control.
bool shows_as_it_is(std::string_view name) {
  while (!name.empty()) {
    char32_t code = 0;
    const std::size_t length = character_at(name, &code);
    if (length == 0 || is_control(code)) return false;
    name.remove_prefix(length);
  }
  return true;
}

void append_octal(unsigned char byte, std::string& out) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
  out += escaped;
}

// One control character as $'...' has it.
void append_control(unsigned char byte, std::string& out) {
  static constexpr std::string_view kLetters = "abtnvfr";  // 7 to 13
  if (byte >= 7 && byte <= 13) {
    out += '\\';
    out += kLetters[byte - 7];
  } else {
    append_octal(byte, out);
  }
}

}  // namespace

std::string shown_name(std::string_view name) {
  if (shows_as_it_is(name)) return std::string(name);
  std::string out = "$'";
  while (!name.empty()) {
    char32_t code = 0;
    const std::size_t length = character_at(name, &code);
    if (length == 0) {
      append_octal(static_cast<unsigned char>(name[0]), out);
      name.remove_prefix(1);
      continue;
    }
    if (code < 0x80 && is_control(code)) {
      append_control(static_cast<unsigned char>(code), out);
    } else if (is_control(code)) {
      for (std::size_t i = 0; i < length; ++i)
        append_octal(static_cast<unsigned char>(name[i]), out);
    } else {
      if (code == '\'' || code == '\\') out += '\\';
      out.append(name.substr(0, length));
    }
    name.remove_prefix(length);
  }
  out += '\'';
  return out;
}

std::string not_overwritten(const std::string& path) {
  return shown_name(path) + ": already exists; not overwritten (-f overwrites it)";
}

bool found_the_name_taken(const files::Status& status) {
  return status.action() == files::Action::replace && status.errno_value() == EEXIST;
}

std::string describe(const files::Status& status) {
  if (found_the_name_taken(status)) return not_overwritten(status.path());
  if (status.action() == files::Action::other || status.action() == files::Action::none) {
    return status.message();
  }
  return shown_name(status.path()) + ": cannot " +
         std::string(files::Status::doing(status.action())) + ": " + status.reason();
}

std::string counted(std::uint64_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace belz::cli
