#include "dialogue/dialogue.h"

#include "text/cp437.h"

namespace belz::dialogue {

namespace {

// The name typed becomes the system's path here, at the one place where a
// typed word becomes a file name.
std::optional<std::string> read_file_name(console::Console& console, std::string_view prompt) {
  console.write(prompt);
  std::string name = console.read_word();
  if (name.empty() && console.input_ended()) return std::nullopt;
  return text::path_from_typed(name);
}

}  // namespace

std::optional<std::string> ask_input_name(console::Console& console, int line_feeds) {
  console.write(std::string(static_cast<std::size_t>(line_feeds), '\n'));
  return read_file_name(console, "File Name: ");
}

std::optional<std::string> ask_output_name(console::Console& console) {
  return read_file_name(console, "\nSave as File Name: ");
}

void hit_any_key(console::Console& console, std::string_view message) {
  console.write(message);
  console.write("\nHit any key to continue...");
  console.read_key();
}

void report_open_error(console::Console& console) {
  hit_any_key(console, "\nError opening file...\n");
}

void report_write_error(console::Console& console) {
  hit_any_key(console, "\nError writing file...\n");
}

void report_failure(console::Console& console, const files::Status& status) {
  switch (status.action()) {
    case files::Action::open:
    case files::Action::read:
      report_open_error(console);
      return;
    default:
      report_write_error(console);
      return;
  }
}

void refuse_not_encrypted(console::Console& console) {
  console.write("\n\nNot a BELZANTHOR!! encrypted file!\n");
  console.write("\nPress a key...");
  console.read_key();
}

std::optional<files::TextReader> open_input(console::Console& console, const std::string& name) {
  auto reader = files::TextReader::open(name);
  if (!reader) report_open_error(console);
  // Esc leaves a read that waits for a FIFO or a device, which then fails.
  if (reader) reader->give_up_when(esc_gives_up_reading(console, name));
  return reader;
}

files::GiveUp esc_gives_up(console::Console& console) {
  files::GiveUp give_up{console.key_fd(), [&console] { return console.escape_typed(); }};
  give_up.waiting = [&console] { console.show(); };
  return give_up;
}

files::GiveUp esc_gives_up_reading(console::Console& console, const std::string& name) {
  files::GiveUp give_up = esc_gives_up(console);
  give_up.writer_awaited = [&console, shown = text::shown_from_path(name)] {
    console.write("\nWaiting for a program to write to " + shown + "... (Esc cancels)");
    console.show();
  };
  return give_up;
}

files::WriteOptions save_options(console::Console& console) {
  files::WriteOptions options;
  options.waiting = [&console] {
    console.write("\nWaiting for another save of this file to end... (Esc cancels)");
    console.show();
  };
  options.wait_give_up = esc_gives_up(console);
  options.wait_give_up.asked_again = [&console] { return console.escape_typed(); };
  return options;
}

}  // namespace belz::dialogue
