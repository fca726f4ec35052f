// The input stream and its line editor fed random keys: read word, read line
// and read key in an order the input chooses, until the keys run out or the
// terminal goes away. Words hold no white space, lines respect their count,
// nothing typed is a control code but Tab, and a read that the input ended
// gave "" and left nothing pending; the reads after it go on afresh.
//
// Input: byte 0 chooses the reads (two bits per read), byte 1 gives the
// count of read line (2 or more: a count of 1 stores nothing and so takes
// nothing, as the callers, who ask for 79 or 80, rely on), byte 2 says whether the terminal goes
// away after the last key, the rest are the key codes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "fuzz_check.h"
#include "support/scripted.h"
#include "text/number.h"

namespace {

using belz::console::Console;

bool is_white(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Only Tab, printable codes and 128-255 are ever typed into a line.
bool typed_byte(unsigned char c) { return c == 9 || (c >= 32 && c != 127); }

void check_word(const Console& console, const std::string& word) {
  if (word.empty()) BELZ_FUZZ_CHECK(console.input_ended());
  std::size_t digits = 0;
  for (char c : word) {
    auto code = static_cast<unsigned char>(c);
    BELZ_FUZZ_CHECK(typed_byte(code) && !is_white(code));
    if (code >= '0' && code <= '9') ++digits;
  }
  // Short numbers against the C library: the value modulo 65536, signed.
  if (digits <= 18) {
    long long value = std::strtoll(word.c_str(), nullptr, 10);
    auto expected = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    BELZ_FUZZ_CHECK(belz::text::number_from_text(word) == expected);
  }
}

void check_line(const std::string& line, int count) {
  BELZ_FUZZ_CHECK(static_cast<int>(line.size()) <= std::max(count - 1, 0));
  for (char c : line) BELZ_FUZZ_CHECK(typed_byte(static_cast<unsigned char>(c)));
}

// A read the input ended took no text: it answered "" with nothing left
// pending, so that the next read waits for a fresh line.
void check_ended(const Console& console, const std::string& answer) {
  if (!console.input_ended()) return;
  BELZ_FUZZ_CHECK(answer.empty());
  BELZ_FUZZ_CHECK(!console.text_pending());
}

void check_cursor(const Console& console) {
  const belz::console::Screen& screen = console.screen();
  BELZ_FUZZ_CHECK(screen.cursor_column() >= 1 && screen.cursor_column() <= belz::console::kColumns);
  BELZ_FUZZ_CHECK(screen.cursor_row() >= 1 && screen.cursor_row() <= belz::console::kRows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned schedule = data[0];
  const int count = 2 + data[1] % 100;
  belz::console::ScriptedBackend keys;
  for (std::size_t at = 3; at < size; ++at) keys.code(data[at]);
  if (data[2] & 1) keys.hang_up();
  Console console(keys);

  try {
    for (unsigned pass = 0;; ++pass) {
      switch ((schedule >> (2 * (pass % 4))) & 3) {
        case 0:
        case 1: {
          const std::string word = console.read_word();
          check_word(console, word);
          check_ended(console, word);
          break;
        }
        case 2: {
          const std::string line = console.read_line(count);
          check_line(line, count);
          check_ended(console, line);
          break;
        }
        default:
          console.read_key();
          break;
      }
      check_cursor(console);
    }
  } catch (const belz::console::ScriptExhausted&) {
  } catch (const belz::console::TerminalClosed&) {
  }
  check_cursor(console);
  return 0;
}
