// The text convention of the file helpers, stated apart from their code for
// the tests and the fuzz targets to check them by: carriage returns
// dropped, the text cut at the first Ctrl-Z. Header-only, so that the fuzz
// targets use it without the rest of the test support.
#pragma once

#include <string>
#include <string_view>

namespace belz::testing {

// The text a reader must deliver of the bytes.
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

}  // namespace belz::testing
