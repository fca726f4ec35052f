// The DOS keyboard: its codes (keyboard/codes.h) and the decoder that makes
// them of the bytes a terminal sends (keyboard/decoder.h).
#pragma once

#include "keyboard/codes.h"
#include "keyboard/decoder.h"
