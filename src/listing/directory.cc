#include "listing/listing.h"

namespace belz::listing {

void directory(console::Console&, shell::SharedState&) {}

}  // namespace belz::listing
