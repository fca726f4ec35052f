// What the text convention of the file helpers delivers of some bytes, as
// the fuzz targets state it on their own: carriage returns dropped, the
// text ended at the first Ctrl-Z.
#pragma once

#include <string>
#include <string_view>

inline std::string as_text(std::string_view bytes) {
  std::string text(bytes.size(), '\0');
  std::size_t size = 0;
  for (char c : bytes) {
    if (c == 26) break;
    if (c != 13) text[size++] = c;
  }
  text.resize(size);
  return text;
}
