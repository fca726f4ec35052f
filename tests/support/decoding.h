// The key decoder run over bytes, for the tests of what it gives.
#pragma once

#include <string_view>
#include <vector>

#include "keyboard/decoder.h"

namespace belz::testing {

// Every code the decoder gives for the bytes, with the Esc wait run out at
// the end unless told otherwise; the decoder keeps what it holds after.
std::vector<int> decode(keyboard::KeyDecoder& decoder, std::string_view bytes,
                        bool wait_ends = true);
// The same on a fresh decoder.
std::vector<int> decode(std::string_view bytes);

}  // namespace belz::testing
