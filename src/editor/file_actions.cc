#include "editor/file_actions.h"

#include <cerrno>
#include <optional>
#include <string>

#include "dialogue/dialogue.h"
#include "files/files.h"
#include "text/cp437.h"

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

// The characters of a path, as they were typed: é is one, though UTF-8
// gives it two bytes.
std::size_t characters_in(const std::string& path) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < path.size(); ++count) text::next_character(path, at);
  return count;
}

// Esc leaves a read that waits for a FIFO or a device.
std::optional<files::TextReader> open_for_reading(console::Console& console,
                                                  const std::string& name) {
  if (characters_in(name) > kMaxName) return std::nullopt;
  std::optional<files::TextReader> fin = files::TextReader::open(name);
  if (fin) fin->give_up_when(dialogue::esc_gives_up_reading(console, name));
  return fin;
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

files::Status write_file(console::Console& console, const std::string& name,
                         const std::string& text) {
  if (characters_in(name) > kMaxName)
    return files::Status::posix(files::Action::write, name, ENAMETOOLONG);
  return files::save_text_file(name, text, dialogue::save_options(console));
}

}  // namespace

void open_file(console::Console& console, state::SharedState& state, Editor& editor) {
  state.torment = 1;
  console.clear_screen();
  const std::optional<std::string> file_in = dialogue::ask_input_name(console, 2);
  if (!file_in) return;
  std::optional<files::TextReader> fin = open_for_reading(console, *file_in);
  if (!fin) {
    dialogue::report_open_error(console);
    return;
  }
  ReadOutcome outcome = read_into_buffer(*fin, editor);
  editor.opened_since_scan = true;
  const bool left = fin->abandoned();
  fin.reset();
  if (left) {
    // Left before the file gave anything worth keeping, as an open that failed.
    dialogue::report_open_error(console);
  } else if (outcome == ReadOutcome::failed) {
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
  if (editor.opened_since_scan) trailing_line_scan(editor);
  if (const files::Status saved = write_file(console, *file_out, saved_text(editor));
      !saved.is_ok()) {
    dialogue::report_failure(console, saved);
    return false;
  }
  fill_written_lines(editor);
  editor.saved = 0;
  return true;
}

}  // namespace belz::editor
