// The cipher commands of the main menu: E, D, F and G.
#pragma once

#include "console/console.h"
#include "state/state.h"

namespace belz::cipher {

// E: encrypts a text file of fewer than 300 line feeds.
void encrypt(console::Console& console, state::SharedState& state);
// D: decrypts a file that E wrote.
void decrypt(console::Console& console, state::SharedState& state);
// F: encrypts a text file of any size into the same format.
void encrypt_large(console::Console& console, state::SharedState& state);
// G: decrypts an encrypted file of any size.
void decrypt_large(console::Console& console, state::SharedState& state);

}  // namespace belz::cipher
