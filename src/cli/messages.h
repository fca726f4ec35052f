// How the command line words what it prints: file names shown safely, and
// a file failure with its name first, each in this one place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/status.h"

namespace belz::cli {

// The name as it may reach a terminal or a log. A name of printable UTF-8
// is shown as it is; one with a control character (C0, DEL, C1) or bytes
// that are not UTF-8 is shown whole in the shell's $'...' form, as GNU ls
// and the coreutils' messages show it (gnulib's shell-escape quoting):
// \a \b \t \n \v \f \r by letter, other such bytes in octal ("\033"), ' and
// \ escaped. Pasted back into a shell it names the same file, and no byte
// of it can steer a terminal or break a report line.
std::string shown_name(std::string_view name);

// A count with its noun, singular for one: "1 character", "3 characters".
std::string counted(std::uint64_t count, std::string_view noun);

// A failed file operation as the command line reports it, the name first:
// "out/: cannot write: Is a directory". A Status told in words alone is
// given in those words. A save that was not to replace a file and found
// one under its name (files::WriteOptions::no_replace) is told in the words
// of the check before a run: not_overwritten.
std::string describe(const files::Status& status);

// "NAME: already exists; not overwritten (-f overwrites it)"
std::string not_overwritten(const std::string& path);
// Whether the save failed because a file has the name it was to make.
bool found_the_name_taken(const files::Status& status);

}  // namespace belz::cli
