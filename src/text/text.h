// Text as the DOS screen and keyboard knew it and as the system keeps it:
// code page 437 and its meeting with UTF-8 (text/cp437.h), the one UTF-8
// decoder (text/utf8.h), and numbers read from typed text (text/number.h).
#pragma once

#include "text/cp437.h"
#include "text/number.h"
#include "text/utf8.h"
