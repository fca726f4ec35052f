// What both paths of the platform room build alike.
#include <unistd.h>

#include "platform/platform.h"

namespace belz::platform {

Watch::~Watch() {
  if (joined_ >= 0) ::close(joined_);
}

Watched Watch::watched() const { return list_; }

Flag::~Flag() {
  if (write_end_ >= 0 && write_end_ != read_end_) ::close(write_end_);
  if (read_end_ >= 0) ::close(read_end_);
}

}  // namespace belz::platform
