#include "editor/file_actions.h"

#include <optional>
#include <string>

#include "dialogue/dialogue.h"
#include "files/files.h"

namespace belz::editor {

namespace {

enum class ReadOutcome { fits, too_long, failed };

bool is_line_end(unsigned char letter) { return letter == '\n' || letter == '\r'; }

// Called with the first character that finds the buffer full; skip tells
// that the character before it was a line end. When line 299 was filled by
// its 80th character, the line end that follows belongs to it: if nothing
// comes after that, the whole file was read.
ReadOutcome rest_of_file(files::TextReader& fin, int skip, unsigned char letter) {
  if (skip == 0 && is_line_end(letter) && !fin.next(letter)) {
    return fin.failed() ? ReadOutcome::failed : ReadOutcome::fits;
  }
  return ReadOutcome::too_long;
}

ReadOutcome read_into_buffer(files::TextReader& fin, Editor& editor) {
  int row = 0;
  int column = 0;
  int skip = 0;
  unsigned char letter;
  while (fin.next(letter)) {
    if (row == kLines) return rest_of_file(fin, skip, letter);
    skip = 0;
    if (is_line_end(letter)) {
      editor.cell(row, column) = ' ';
      ++row;
      column = 0;
      skip = 1;
    } else {
      editor.cell(row, column) = letter;
      if (++column == kCells) {
        column = 0;
        ++row;
      }
    }
  }
  return fin.failed() ? ReadOutcome::failed : ReadOutcome::fits;
}

std::optional<files::TextReader> open_for_reading(const std::string& name) {
  if (name.size() > kMaxName) return std::nullopt;
  return files::TextReader::open(name);
}

// Lines 0 to max_i as a save writes them.
std::string saved_text(const Editor& editor) {
  std::string text;
  for (int row = 0; row <= editor.max_i; ++row) {
    for (int column = 0; column < kCells; ++column) {
      unsigned char cell = editor.cell(row, column);
      text.push_back(static_cast<char>(cell == kEmpty ? ' ' : cell));
    }
  }
  return text;
}

void fill_written_lines(Editor& editor) {
  for (int row = 0; row <= editor.max_i; ++row) {
    for (unsigned char& cell : editor.line(row)) {
      if (cell == kEmpty) cell = ' ';
    }
  }
}

bool write_file(const std::string& name, const std::string& text) {
  if (name.size() > kMaxName) return false;
  return files::save_text_file(name, text).is_ok();
}

}  // namespace

void open_file(console::Console& console, state::SharedState& state, Editor& editor) {
  state.torment = 1;
  console.clear_screen();
  const std::optional<std::string> file_in = dialogue::ask_input_name(console, 2);
  if (!file_in) return;
  std::optional<files::TextReader> fin = open_for_reading(*file_in);
  if (!fin) {
    dialogue::report_open_error(console);
    return;
  }
  ReadOutcome outcome = read_into_buffer(*fin, editor);
  fin.reset();
  if (outcome == ReadOutcome::failed) {
    dialogue::hit_any_key(console, "\nError reading file...\n");
  } else if (outcome == ReadOutcome::too_long) {
    dialogue::hit_any_key(console, "\nFile too long - only the first 300 lines were read...\n");
  }
}

bool save_file(console::Console& console, state::SharedState& state, Editor& editor,
               bool clear_first) {
  if (clear_first) console.clear_screen();
  const std::optional<std::string> file_out = dialogue::ask_output_name(console);
  state.torment = 1;
  if (!file_out) return false;
  trailing_line_scan(editor);
  if (!write_file(*file_out, saved_text(editor))) {
    dialogue::report_write_error(console);
    return false;
  }
  fill_written_lines(editor);
  editor.saved = 0;
  return true;
}

}  // namespace belz::editor
