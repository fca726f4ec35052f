// E and D: a text file of fewer than 300 line feeds and at most 24000
// characters into the encrypted format, and back.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/cipher.h"
#include "cipher/key_entry.h"
#include "dialogue/dialogue.h"
#include "engine/large_stream.h"
#include "engine/pair_buffer.h"
#include "engine/run_plan.h"
#include "files/files.h"

namespace belz::cipher {

namespace {

constexpr std::int16_t kMaxLineFeeds = 299;
constexpr std::int16_t kLineFeedsRead = 301;  // reading stops at the 301st line feed
constexpr std::string_view kTooManyCharacters =
    "\n\n     WARNING!  Your file had more than 24000 characters!";

void refuse_text(console::Console& console, std::string_view first_text) {
  console.write(first_text);
  dialogue::hit_any_key(console,
                        "\n     Either edit the file to fit, or use the large"
                        "\n     file encryption option.\n");
}

// Asks for the input's name and opens it; *mode gets the permission bits
// its new output is to take. Nothing when the input stream has ended or the
// file cannot be opened, which is then reported.
std::optional<files::TextReader> ask_and_open_input(console::Console& console, int line_feeds,
                                                    std::optional<unsigned>* mode) {
  const std::optional<std::string> file_name = dialogue::ask_input_name(console, line_feeds);
  if (!file_name) return std::nullopt;
  *mode = engine::new_output_mode(*file_name);
  return dialogue::open_input(console, *file_name);
}

enum class TextTakeIn { ok, read_error, too_many_lines, too_long };

// Reads the text into the buffer, one entry per character, until its end,
// the 24000th entry or the 301st line feed.
TextTakeIn take_in_text(engine::PairBuffer& buffer, files::TextReader& fin) {
  std::int16_t lines = 0;
  bool goes_on = false;
  unsigned char letter = 0;
  while (fin.next(letter)) {
    if (buffer.full()) {
      goes_on = true;
      break;
    }
    if (lines == kLineFeedsRead) break;
    engine::take_in_text_char(buffer, letter);
    if (letter == '\n') ++lines;
  }
  if (fin.failed()) return TextTakeIn::read_error;
  if (lines > kMaxLineFeeds) return TextTakeIn::too_many_lines;
  if (goes_on) return TextTakeIn::too_long;
  return TextTakeIn::ok;
}

// Reads the input and reports why it cannot be encrypted. True when it can.
bool read_text_input(console::Console& console, engine::PairBuffer& buffer,
                     std::optional<unsigned>* mode) {
  std::optional<files::TextReader> fin = ask_and_open_input(console, 2, mode);
  if (!fin) return false;
  TextTakeIn outcome = take_in_text(buffer, *fin);
  fin.reset();  // closed before anything is written, under any name
  switch (outcome) {
    case TextTakeIn::ok:
      return true;
    case TextTakeIn::read_error:
      dialogue::report_open_error(console);
      return false;
    case TextTakeIn::too_many_lines:
      refuse_text(console, "\n\n     WARNING!  Your file had more than 300 lines!");
      return false;
    case TextTakeIn::too_long:
      refuse_text(console, kTooManyCharacters);
      return false;
  }
  return false;
}

// Reads the input and reports why it cannot be decrypted. True when it can.
bool read_encrypted_input(console::Console& console, engine::PairBuffer& buffer,
                          std::optional<unsigned>* mode) {
  std::optional<files::TextReader> fin = ask_and_open_input(console, 1, mode);
  if (!fin) return false;
  engine::EncryptedTakeIn outcome = engine::take_in_encrypted(buffer, *fin);
  fin.reset();
  if (outcome.read_error) {
    dialogue::report_open_error(console);
    return false;
  }
  if (!outcome.real_file) {
    dialogue::refuse_not_encrypted(console);
    return false;
  }
  if (outcome.too_long) {
    console.write(kTooManyCharacters);
    dialogue::hit_any_key(console, "\n     Use the large file decryption option.\n");
    return false;
  }
  return true;
}

// Asks for the keys and runs the transform over the buffer. False when the
// input ended during the dialogue.
bool transform_with_keys(console::Console& console, engine::PairBuffer& buffer,
                         void (*transform)(engine::PairBuffer&, const engine::KeyTable&)) {
  engine::KeyTable table;
  bool given = key_dialogue(console, table);
  if (given) transform(buffer, table);
  engine::forget_keys(table);
  return given;
}

void show_if_on(console::Console& console, const state::SharedState& state,
                const std::string& shown) {
  if (state.view_output == 1) console.write(shown);
}

// A new output takes its input's permission bits, as F's and G's and the
// command line's do, so a secret is not decrypted into a file all can read.
void save_output(console::Console& console, const std::string& contents,
                 std::optional<unsigned> mode) {
  const std::optional<std::string> file_name = dialogue::ask_output_name(console);
  if (!file_name) return;
  files::WriteOptions options = dialogue::save_options(console);
  options.new_file_mode = mode;
  const files::Status saved = files::save_text_file(*file_name, contents, options);
  if (!saved.is_ok()) dialogue::report_failure(console, saved);
}

}  // namespace

void encrypt(console::Console& console, state::SharedState& state) {
  console.clear_screen();
  state.torment = 1;
  auto buffer = std::make_unique<engine::PairBuffer>();
  std::optional<unsigned> mode;
  if (!read_text_input(console, *buffer, &mode)) return;
  if (!transform_with_keys(console, *buffer, engine::forward_transform)) return;
  show_if_on(console, state, engine::characters(*buffer));
  save_output(console, engine::encrypted_bytes(*buffer), mode);
}

void decrypt(console::Console& console, state::SharedState& state) {
  console.clear_screen();
  state.torment = 1;
  auto buffer = std::make_unique<engine::PairBuffer>();
  std::optional<unsigned> mode;
  if (!read_encrypted_input(console, *buffer, &mode)) return;
  if (!transform_with_keys(console, *buffer, engine::reverse_transform)) return;
  std::string text = engine::characters(*buffer);
  show_if_on(console, state, text);
  save_output(console, text, mode);
}

}  // namespace belz::cipher
