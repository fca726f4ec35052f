#include "editor/file_actions.h"

#include <optional>
#include <string>
#include <string_view>

#include "files/files.h"

namespace belz::editor {

namespace {

enum class ReadOutcome { fits, too_long, failed };

// Shows a failure and waits for one key, which is not kept.
void show_failure(console::Console& console, std::string_view message) {
  console.write(message);
  console.write("\nHit any key to continue...");
  console.read_key();
}

bool is_line_end(unsigned char letter) { return letter == '\n' || letter == '\r'; }

// Called with the first character that finds the buffer full. When line 299
// was filled by its 80th character, the line end that follows belongs to it:
// if nothing comes after that, the whole file was read.
ReadOutcome rest_of_file(files::TextReader& fin, const Editor& editor, unsigned char letter) {
  if (editor.skip == 0 && is_line_end(letter) && !fin.next(letter)) {
    return fin.failed() ? ReadOutcome::failed : ReadOutcome::fits;
  }
  return ReadOutcome::too_long;
}

ReadOutcome read_into_buffer(files::TextReader& fin, Editor& editor) {
  int row = 0;
  int column = 0;
  unsigned char letter;
  while (fin.next(letter)) {
    if (row == kLines) return rest_of_file(fin, editor, letter);
    editor.skip = 0;
    if (is_line_end(letter)) {
      editor.cell(row, column) = ' ';
      ++row;
      column = 0;
      editor.skip = 1;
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

// Esc leaves a read that waits for a FIFO or a device.
std::optional<files::TextReader> open_for_reading(console::Console& console,
                                                  const std::string& name) {
  if (name.size() > kMaxName) return std::nullopt;
  std::optional<files::TextReader> fin = files::TextReader::open(name);
  if (fin) fin->give_up_when({console.key_fd(), [&console] { return console.escape_typed(); }});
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

bool write_file(const std::string& name, const std::string& text) {
  if (name.size() > kMaxName) return false;
  return files::save_text_file(name, text).is_ok();
}

}  // namespace

void open_file(console::Console& console, state::SharedState& state, Editor& editor) {
  state.torment = 1;
  editor.skip = 0;
  console.clear_screen();
  console.write("\n\nFile Name: ");
  editor.file_in = console.read_word();
  if (editor.file_in.empty() && console.input_ended()) return;
  std::optional<files::TextReader> fin = open_for_reading(console, editor.file_in);
  if (!fin) {
    show_failure(console, "\nError opening file...\n");
    editor.skip = 1;
    return;
  }
  ReadOutcome outcome = read_into_buffer(*fin, editor);
  const bool left = fin->abandoned();
  fin.reset();
  if (left) {
    // Left before the file gave anything worth keeping, as an open that failed.
    show_failure(console, "\nError opening file...\n");
    editor.skip = 1;
  } else if (outcome == ReadOutcome::failed) {
    show_failure(console, "\nError reading file...\n");
  } else if (outcome == ReadOutcome::too_long) {
    show_failure(console, "\nFile too long - only the first 300 lines were read...\n");
  }
}

bool save_file(console::Console& console, state::SharedState& state, Editor& editor,
               bool clear_first) {
  if (clear_first) console.clear_screen();
  console.write("\nSave as File Name: ");
  editor.file_out = console.read_word();
  state.torment = 1;
  if (editor.file_out.empty() && console.input_ended()) return false;
  trailing_line_scan(editor);
  if (!write_file(editor.file_out, saved_text(editor))) {
    show_failure(console, "\nError writing file...\n");
    return false;
  }
  fill_written_lines(editor);
  editor.saved = 0;
  return true;
}

}  // namespace belz::editor
