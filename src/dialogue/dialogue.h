// The exchanges the commands share with the user, each in the program's own
// words: the file name prompts, the notices that a file cannot be opened or
// written or is not an encrypted file, and the wait for a key after a notice.
// Every function works through the console alone; a notice waits for one key,
// which is taken and not kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "files/reader.h"
#include "files/writer.h"

namespace belz::dialogue {

// Writes "File Name: " after the given number of line feeds and reads the
// name typed, as a path: each code above 127 becomes its character in UTF-8
// (text::path_from_typed). A name with a '?' that names no file names the
// one file of its folder that the listing shows so (a '?' there stands for
// a character the screen cannot show), so that every name listed can be
// typed. nullopt when the input was ended at the prompt, so that the
// command goes back to the menu at once.
std::optional<std::string> ask_input_name(console::Console& console, int line_feeds);
// The same for "Save as File Name: ", on the row below.
std::optional<std::string> ask_output_name(console::Console& console);

// Writes the message, then "Hit any key to continue..." on a row of its own,
// and waits for a key.
void hit_any_key(console::Console& console, std::string_view message);
// "Error opening file...", then waits for a key.
void report_open_error(console::Console& console);
// "Error writing file...", then waits for a key.
void report_write_error(console::Console& console);
// A failed file operation as the screen tells it, the one place that turns
// a Status into the program's words: "Error opening file..." when an input
// could not be opened or read, "Error writing file..." for any failure of
// an output; then waits for a key.
void report_failure(console::Console& console, const files::Status& status);
// "Not a BELZANTHOR!! encrypted file!", then "Press a key..." and waits.
void refuse_not_encrypted(console::Console& console);

// Opens the named file for reading, its waits given up with Esc
// (esc_gives_up_reading). When it cannot be opened, reports the open error
// and gives nullopt.
std::optional<files::TextReader> open_input(console::Console& console, const std::string& name);

// What lets Esc give up a file helper's wait for a FIFO or a device, as
// it cancels a run: the screen shown as the wait begins, the keyboard
// watched, and the keys that come looked at for an Esc
// (Console::escape_typed).
files::GiveUp esc_gives_up(console::Console& console);
// The same for a read of the named file, which also says so on a row of
// its own when it waits for a FIFO's first writer: "Waiting for a program
// to write to NAME... (Esc cancels)". Keys typed during the wait stay for
// what follows, as with every Esc wait.
files::GiveUp esc_gives_up_reading(console::Console& console, const std::string& name);

// How a save from the screen waits while another save holds its file:
// "Waiting for another save of this file to end... (Esc cancels)" on a row
// of its own, and Esc leaves the wait, the save then failing with nothing
// written.
files::WriteOptions save_options(console::Console& console);

}  // namespace belz::dialogue
