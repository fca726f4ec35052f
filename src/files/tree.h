// The regular files under a folder, for the commands that take a whole tree.
#pragma once

#include <functional>
#include <string>

#include "files/status.h"

namespace belz::files {

// Calls file(path) for every regular file under root, depth first and in
// byte order of the names within each folder. Symbolic links inside the
// tree are not followed, to files or to folders, and are passed over with
// the other files that are not regular (devices, FIFOs, sockets), so that a
// walk never leaves the tree, loops or blocks on a FIFO. root itself is
// taken as the user named it, a link to a folder included; a root that is
// a regular file is the one file. A folder (or root) that cannot be read is
// given to fault, and the walk goes on with the rest. Stops early once
// stop() is true.
void walk_regular_files(const std::string& root,
                        const std::function<void(const std::string&)>& file,
                        const std::function<void(const Status&)>& fault,
                        const std::function<bool()>& stop);

}  // namespace belz::files
