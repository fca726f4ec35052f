// What an earlier run left when it was killed while it copied a save over a
// file in place (a file of more links, of another owner, or in a folder
// where no file can be made): the file may be torn, and a complete copy of
// its old contents was kept under a name. Both faces tell the user once, at
// their start, as an editor tells of a swap file.
#pragma once

#include <string>
#include <vector>

namespace belz::files {

struct InterruptedSave {
  std::string target;  // the file being saved, absolute
  std::string backup;  // its complete old contents, absolute
};

// The saves of processes that no longer run which left a complete copy;
// their records are removed, so that each is told only once, and so are
// the records and partial copies of saves killed before the target was
// touched. The copies themselves stay where they are, the user's to take.
std::vector<InterruptedSave> take_interrupted_saves();

// "an interrupted save of T left its old contents in B".
std::string describe(const InterruptedSave& save);

}  // namespace belz::files
