// The cipher without a screen, which the full-screen commands and the
// command line both run on: the pair format (engine/pair_format.h), the
// keys as data (engine/keys.h) and the key dialogue over a face's keyboard
// (engine/key_dialogue.h), the pair buffer of small files
// (engine/pair_buffer.h), the block loops (engine/stream.h), the
// streaming jobs over files (engine/large_stream.h) and the one plan every
// face runs them by (engine/run_plan.h).
#pragma once

#include "engine/key_dialogue.h"
#include "engine/keys.h"
#include "engine/large_stream.h"
#include "engine/pair_buffer.h"
#include "engine/pair_format.h"
#include "engine/run_plan.h"
#include "engine/stream.h"
