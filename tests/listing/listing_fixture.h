// A small folder to list, and a way to run a test inside it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace belz::listing {

using testing::InFolder;

inline const std::string kLongName = "a-rather-long-file-name-for-the-listing.markdown";

// Ordinary files in both cases, with and without an extension, with several
// dots, a long name and a space; a link to a file; and what is never listed:
// hidden files, folders (one with an extension), a link to a folder, a
// broken link. "sub" holds two files of its own.
inline void make_fixture(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  for (const char* name : {"alpha.txt", "Beta.TXT", "gamma.c", "README", "Makefile",
                           "archive.tar.gz", "my notes.txt", ".hidden", ".profile.txt"}) {
    testing::write_bytes(root / name, "x");
  }
  testing::write_bytes(root / kLongName, "x");
  fs::create_directory(root / "sub");
  testing::write_bytes(root / "sub" / "inner.txt", "x");
  testing::write_bytes(root / "sub" / "deep.c", "x");
  fs::create_directory(root / "folder.txt");
  fs::create_symlink("alpha.txt", root / "link.txt");
  fs::create_symlink("nowhere.txt", root / "broken.txt");
  fs::create_directory_symlink("sub", root / "sublink");
}

// The ordinary files of the fixture's top folder, in listing order.
inline const std::vector<std::string> kAllFixtureFiles = {
    kLongName,  "alpha.txt", "archive.tar.gz", "Beta.TXT", "gamma.c",
    "link.txt", "Makefile",  "my notes.txt",   "README"};

}  // namespace belz::listing
