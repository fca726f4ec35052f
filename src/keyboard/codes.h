// The codes of the DOS keyboard, as the console's read key gives them: a
// key with a character code gives that code; a key without one (arrows,
// page keys, Ins, Del, function keys) gives 0, then its second code.
#pragma once

namespace belz::keyboard {

// Second codes of the keys that have no character code.
namespace key {
inline constexpr unsigned char kAltEnter = 28;
inline constexpr unsigned char kF1 = 59;  // F1-F10 are 59-68
inline constexpr unsigned char kF5 = 63;
inline constexpr unsigned char kF10 = 68;
inline constexpr unsigned char kHome = 71;
inline constexpr unsigned char kUp = 72;
inline constexpr unsigned char kPgUp = 73;
inline constexpr unsigned char kLeft = 75;
inline constexpr unsigned char kRight = 77;
inline constexpr unsigned char kEnd = 79;
inline constexpr unsigned char kDown = 80;
inline constexpr unsigned char kPgDn = 81;
inline constexpr unsigned char kIns = 82;
inline constexpr unsigned char kDel = 83;
inline constexpr unsigned char kF11 = 133;
inline constexpr unsigned char kF12 = 134;
}  // namespace key

// Character codes the program tests.
inline constexpr unsigned char kBackspace = 8;
inline constexpr unsigned char kTab = 9;
inline constexpr unsigned char kEnter = 13;
inline constexpr unsigned char kEsc = 27;

}  // namespace belz::keyboard
