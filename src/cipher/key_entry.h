// The key dialogue on the screen: how many keys (1-15), then each key, typed
// blind with one asterisk shown per character taken; its rules are the
// engine's (engine/key_dialogue.h), which the command line asks by too.
#pragma once

#include "console/console.h"
#include "engine/keys.h"

namespace belz::cipher {

// Runs the dialogue: the number of keys is asked until the answer lies in
// 1-15, then each key is read with read key, which never takes from the input
// stream. Rows 0 to keys - 1 are overwritten from their start. True once
// every key is given. False when the input stream ended before the number of
// keys was given: the caller then ends its command, asking nothing more.
// Throws console::TerminalClosed when the terminal goes away.
bool key_dialogue(console::Console& console, engine::KeyTable& table);

}  // namespace belz::cipher
