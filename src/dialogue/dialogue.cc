#include "dialogue/dialogue.h"

namespace belz::dialogue {

namespace {

std::optional<std::string> read_file_name(console::Console& console, std::string_view prompt) {
  console.write(prompt);
  std::string name = console.read_word();
  if (name.empty() && console.input_ended()) return std::nullopt;
  return name;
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

void refuse_not_encrypted(console::Console& console) {
  console.write("\n\nNot a BELZANTHOR!! encrypted file!\n");
  console.write("\nPress a key...");
  console.read_key();
}

std::optional<files::TextReader> open_input(console::Console& console, const std::string& name) {
  auto reader = files::TextReader::open(name);
  if (!reader) report_open_error(console);
  return reader;
}

}  // namespace belz::dialogue
