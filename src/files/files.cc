#include "files/files.h"

// Placeholder until the helpers are written.
