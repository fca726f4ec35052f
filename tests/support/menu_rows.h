// The main menu as the user sees it: 25 rows, trailing blanks trimmed.
#pragma once

#include <string>
#include <vector>

namespace belz::testing {

// Gives the expected main menu as one string per screen row, top row first, so that a test can
// compare it as a whole with rows read from a console.
inline std::vector<std::string> main_menu_rows(bool view_output_on = false) {
  std::vector<std::string> rows = {
      "                        BELZANTHOR!! Ver. 2.0 Beta",
      "",
      "",
      "",
      "                               Main Menu",
      "",
      "",
      " E) Small File Encryption (300 Lines Max)         V) View Output OFF",
      "",
      " D) Small File Decryption (300 Lines Max)         L) List Files",
      "",
      " F) Large File Encryption                         T) Text Editor",
      "",
      " G) Large File Decryption                         Q) Quit BELZANTHOR!!",
      "",
      "",
      "",
      "",
      "Coice:",
      "",
      "",
      "",
      "",
      "",
      "",
  };
  // The two states differ in one row alone: index 7, the eighth on the screen. Its replacement
  // repeats the left half, as the whole string is swapped.
  if (view_output_on)
    rows[7] = " E) Small File Encryption (300 Lines Max)         V) View Output ON";
  return rows;
}

}  // namespace belz::testing
