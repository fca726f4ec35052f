#include "dialogue/dialogue.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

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

// The one name of the folder that the listing shows as the typed name
// shows, for a typed name with a '?' that names no file: the listing shows
// a character it cannot (a control character, one code page 437 lacks, a
// byte that is not UTF-8) as '?', and the name is then opened as it was
// shown. The path as typed when no file, or more than one, is shown so.
std::string path_shown_as(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat there {};
  if (base.find('?') == std::string::npos || ::lstat(path.c_str(), &there) == 0 ||
      errno != ENOENT) {
    return path;
  }
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string shown = text::shown_from_path(base);
  std::string found;
  std::error_code fault;
  std::filesystem::directory_iterator entry(folder, fault);
  for (; !fault && entry != std::filesystem::directory_iterator(); entry.increment(fault)) {
    const std::string name = entry->path().filename().string();
    if (text::shown_from_path(name) != shown) continue;
    if (!found.empty()) return path;
    found = name;
  }
  if (found.empty()) return path;
  return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

}  // namespace

std::optional<std::string> ask_input_name(console::Console& console, int line_feeds) {
  console.write(std::string(static_cast<std::size_t>(line_feeds), '\n'));
  std::optional<std::string> path = read_file_name(console, "File Name: ");
  if (path) *path = path_shown_as(*path);
  return path;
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
  files::GiveUp give_up{console.key_fds(), [&console] { return console.escape_typed(); }};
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
