// The file search behind the listing: find first and find next over the
// ordinary files of one folder whose names match a DOS wildcard pattern.
//
// How a pattern matches a name (matches_pattern):
//
//   - Names are UTF-8, and they are matched by character, not by byte: `?`
//     matches é as it matches e. A byte that is not part of well-formed
//     UTF-8 counts as one character.
//   - Letters are matched without regard to case (ASCII letters only; every
//     other character must be equal).
//   - A pattern with a dot has a name part (before its last dot) and an
//     extension part (after it). The name is split the same way at its last
//     dot; a name without a dot has an empty extension. Each part of the
//     pattern is matched against the same part of the name.
//   - A pattern without a dot is matched against the whole name, dots and
//     all: "*" matches every name, "READ*" matches "readme.txt".
//   - `*` matches any run of characters, none included, within its part.
//   - `?` matches any one character; the `?`s at the end of a part may also
//     match nothing, as in DOS: "???.*" matches every name of up to three
//     characters before its extension.
//   - Names are matched in full, however long; nothing is cut to 8.3.
//
//   pattern        matches                       does not match
//   "*.*"          every name                    -
//   "*"            every name                    -
//   "*.txt"        "a.txt", "B.TXT", "x.y.txt"   "a.txt.bak", "txt"
//   "*."           "README", "Makefile"          "a.txt"
//   "README"       "readme"                      "readme.txt"
//   "README."      "readme"                      "readme.txt"
//   "a?c.*"        "abc.txt"                     "ac.txt", "abbc.txt"
//   "ab??.*"       "ab.c", "abc.c", "abcd.c"     "abcde.c"
//   "*.tar.gz"     "x.tar.gz"                    "x.gz"
//   "x.*"          "x", "x.c"                    "x.tar.gz" (its name part is "x.tar")
//   "caf?.txt"     "café.txt", "cafe.txt"        "caf.txt"
//
// The search (FileSearch::find_first):
//
//   - The pattern may begin with a folder path, relative to the current
//     folder or absolute: everything up to its last '/' is the folder, the
//     rest the name pattern. Without a '/' the folder is the current one.
//     A backslash is an ordinary character of a name, as everywhere on this
//     system.
//   - Only ordinary files are found: regular files and symbolic links to
//     them. Folders, links to folders, broken links, devices, sockets and
//     FIFOs are not, nor is any name that begins with a dot (a hidden file).
//   - The names are delivered sorted without regard to case (ties in byte
//     order), so a listing is the same on every run.
//   - A folder that does not exist, is not a folder, or cannot be read, finds
//     nothing; so does an empty name pattern ("sub/").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace belz::listing {

// True when the name matches the DOS wildcard pattern as described above.
// The pattern holds no folder path here.
bool matches_pattern(std::string_view pattern, std::string_view name);

// The record that carries one search from one step to the next (the DOS
// `ffblk`). The whole folder is read by find_first, so the order of the
// names does not depend on the file system.
class FileSearch {
 public:
  // Starts a search for the pattern (an optional folder path, then a name
  // pattern). Returns 0 and sets ff_name() to the first match, or -1 when
  // nothing matches or the folder cannot be read.
  int find_first(std::string_view pattern);
  // Moves on to the next match of the same search: 0 and ff_name() set, or
  // -1 when there is none left (also before any find_first).
  int find_next();
  // The name of the file found by the last step that gave 0, without its
  // folder path.
  const std::string& ff_name() const { return ff_name_; }

 private:
  std::vector<std::string> names_;
  std::size_t next_ = 0;
  std::string ff_name_;
};

}  // namespace belz::listing
