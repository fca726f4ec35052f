/*
 * Checks that the bytes a terminal sends for a key come out of the decoder as DOS key codes: one
 * code for a character, or 0 and a second code for a key without one. Most cases are rows of
 * tables, each a byte string with the codes it must give, run through the decode helper and
 * compared whole. The remaining tests drive a KeyDecoder step by step, because they are about
 * state: a sequence held back until it is complete, the timeout that settles a lone ESC, and mode
 * reports queued apart from the codes. The order of add, timeout and take matters there, since the
 * same bytes mean different keys on either side of a timeout.
 */
#include "keyboard/decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/decoding.h"

namespace belz::keyboard {
namespace {

using Codes = std::vector<int>;
using testing::decode;

// Makes a sequence readable in a failure message: the bytes of Del show as ESC[3~ and those of e
// acute as \xc3\xa9. A backslash or the letters ESC in the input pass through unchanged, so the
// result is for reading and cannot be turned back into bytes.
std::string printable(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    // Where char is signed, 0xc3 would be negative and print as a run of f digits; the cast keeps
    // it at two hex digits.
    auto byte = static_cast<unsigned char>(c);
    // Tested before the range below, which would otherwise take ESC as well and print it in hex.
    if (byte == 0x1b) {
      text += "ESC";
    } else if (byte < 0x20 || byte >= 0x7f) {
      // Room for a backslash, an x, two hex digits and the final NUL, five bytes in all.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      text += hex;
    } else {
      text += c;
    }
  }
  return text;
}

// One row: what arrives and all that must come of it. A row must hold at least one byte, as the
// test that feeds sequences in pieces takes size() - 1 of it.
struct KeyCase {
  const char* key;
  // A view built from a plain literal ends at the first NUL, so Ctrl+Space gives its length
  // itself. A hex escape also swallows any hex digit that follows it, which is why ESC and "a" are
  // written as two adjacent literals.
  std::string_view bytes;
  // In the order they are taken: {0, 72} is one key of two codes, {27, 27} is two keys, and {}
  // means that the bytes vanish.
  Codes codes;
};

// What xterm, tmux and screen send; the modified forms are xterm's.
const std::vector<KeyCase> kXtermKeys = {
    {"Up", "\x1b[A", {0, 72}},
    {"Down", "\x1b[B", {0, 80}},
    {"Right", "\x1b[C", {0, 77}},
    {"Left", "\x1b[D", {0, 75}},
    {"Up (cursor keys mode)", "\x1bOA", {0, 72}},
    {"Down (cursor keys mode)", "\x1bOB", {0, 80}},
    {"Right (cursor keys mode)", "\x1bOC", {0, 77}},
    {"Left (cursor keys mode)", "\x1bOD", {0, 75}},
    {"Home", "\x1b[H", {0, 71}},
    {"Home (cursor keys mode)", "\x1bOH", {0, 71}},
    {"Home (tmux, screen)", "\x1b[1~", {0, 71}},
    {"End", "\x1b[F", {0, 79}},
    {"End (cursor keys mode)", "\x1bOF", {0, 79}},
    {"End (tmux, screen)", "\x1b[4~", {0, 79}},
    {"Ins", "\x1b[2~", {0, 82}},
    {"Del", "\x1b[3~", {0, 83}},
    {"PgUp", "\x1b[5~", {0, 73}},
    {"PgDn", "\x1b[6~", {0, 81}},
    {"F1", "\x1bOP", {0, 59}},
    {"F2", "\x1bOQ", {0, 60}},
    {"F3", "\x1bOR", {0, 61}},
    {"F4", "\x1bOS", {0, 62}},
    {"F5", "\x1b[15~", {0, 63}},
    {"F6", "\x1b[17~", {0, 64}},
    {"F7", "\x1b[18~", {0, 65}},
    {"F8", "\x1b[19~", {0, 66}},
    {"F9", "\x1b[20~", {0, 67}},
    {"F10", "\x1b[21~", {0, 68}},
    {"F11", "\x1b[23~", {0, 133}},
    {"F12", "\x1b[24~", {0, 134}},
    {"Shift+Tab", "\x1b[Z", {0, 15}},
    {"Ctrl+Up", "\x1b[1;5A", {0, 141}},
    {"Shift+Right", "\x1b[1;2C", {0, 77}},
    {"Alt+Home", "\x1b[1;3H", {0, 151}},
    {"Alt+PgUp", "\x1b[5;3~", {0, 153}},
    {"Ctrl+Del", "\x1b[3;5~", {0, 147}},
    {"Shift+F1", "\x1b[1;2P", {0, 84}},
    {"Ctrl+F5", "\x1b[15;5~", {0, 98}},
    {"Ctrl+Shift+F12", "\x1b[24;6~", {0, 138}},
    {"Shift+F1 (old xterm)", "\x1bO2P", {0, 84}},
    {"keypad Enter", "\x1bOM", {13}},
    {"keypad 0", "\x1bOp", {'0'}},
    {"keypad 9", "\x1bOy", {'9'}},
    {"keypad *", "\x1bOj", {'*'}},
    {"keypad /", "\x1bOo", {'/'}},
    {"keypad =", "\x1bOX", {'='}},
    {"Ctrl+i (modifyOtherKeys)", "\x1b[27;5;105~", {9}},
    {"Ctrl+a (CSI u)", "\x1b[97;5u", {1}},
    {"Alt+a (CSI u)", "\x1b[97;3u", {0, 30}},
    {"Enter (CSI u)", "\x1b[13u", {13}},
    {"Esc (CSI u)", "\x1b[27u", {27}},
    {"e acute (CSI u)", "\x1b[233u", {130}},
};

// What terminals send once the keypad's transmit mode is on (the cursor
// keys' and the keypad's application modes), from their documented
// sequences and key tables: each gives the key it gave without the mode.
const std::vector<KeyCase> kTransmitMode = {
    {"xterm, VTE, kitty, alacritty, tmux Up", "\x1bOA", {0, 72}},
    {"xterm, VTE, kitty, alacritty, tmux Left", "\x1bOD", {0, 75}},
    {"xterm, VTE, kitty, alacritty Home", "\x1bOH", {0, 71}},
    {"xterm, VTE, kitty, alacritty End", "\x1bOF", {0, 79}},
    {"xterm Ctrl+Up (a modifier keeps CSI)", "\x1b[1;5A", {0, 141}},
    {"xterm keypad Home with NumLock off", "\x1bOH", {0, 71}},
    {"xterm keypad Ins with NumLock off", "\x1b[2~", {0, 82}},
    {"xterm keypad Del with NumLock off", "\x1b[3~", {0, 83}},
    {"xterm, urxvt, Linux keypad Enter", "\x1bOM", {13}},
    {"xterm, urxvt keypad Tab", "\x1bOI", {9}},
    {"xterm keypad space", "\x1bO ", {' '}},
    {"xterm, urxvt keypad +", "\x1bOk", {'+'}},
    {"xterm, urxvt keypad -", "\x1bOm", {'-'}},
    {"xterm, urxvt keypad .", "\x1bOn", {'.'}},
    {"urxvt keypad 8, NumLock on or off", "\x1bOx", {'8'}},
    {"urxvt keypad 5", "\x1bOu", {'5'}},
    {"urxvt Up", "\x1bOA", {0, 72}},
    {"urxvt Ctrl+Up (unchanged)", "\x1bOa", {0, 141}},
    {"urxvt Home (unchanged)", "\x1b[7~", {0, 71}},
    {"st Ins", "\x1b[2~", {0, 82}},
    {"st Del", "\x1b[3~", {0, 83}},
    {"st Ctrl+End", "\x1b[1;5F", {0, 117}},
    {"st Shift+Ins", "\x1b[2;2~", {0, 82}},
    {"st Ctrl+Del", "\x1b[3;5~", {0, 147}},
    {"st Shift+End", "\x1b[1;2F", {0, 79}},
    {"st Home", "\x1b[1~", {0, 71}},
    {"st Shift+Home", "\x1b[1;2H", {0, 71}},
    {"st End", "\x1b[4~", {0, 79}},
    {"st keypad Up with NumLock off", "\x1bOx", {'8'}},
    {"st, mlterm Up", "\x1bOA", {0, 72}},
};

// rxvt and the Linux console, where they differ from xterm.
const std::vector<KeyCase> kRxvtAndLinuxKeys = {
    {"rxvt Home", "\x1b[7~", {0, 71}},
    {"rxvt End", "\x1b[8~", {0, 79}},
    {"rxvt F1", "\x1b[11~", {0, 59}},
    {"rxvt F2", "\x1b[12~", {0, 60}},
    {"rxvt F3", "\x1b[13~", {0, 61}},
    {"rxvt F4", "\x1b[14~", {0, 62}},
    {"rxvt Shift+Up", "\x1b[a", {0, 72}},
    {"rxvt Shift+Down", "\x1b[b", {0, 80}},
    {"rxvt Shift+Right", "\x1b[c", {0, 77}},
    {"rxvt Shift+Left", "\x1b[d", {0, 75}},
    {"rxvt Ctrl+Up", "\x1bOa", {0, 141}},
    {"rxvt Ctrl+Left", "\x1bOd", {0, 115}},
    {"rxvt Ctrl+PgUp", "\x1b[5^", {0, 132}},
    {"rxvt Shift+PgDn", "\x1b[6$", {0, 81}},
    {"rxvt Ctrl+Shift+Del", "\x1b[3@", {0, 147}},
    {"rxvt Shift+Home", "\x1b[7$", {0, 71}},
    {"Linux F1", "\x1b[[A", {0, 59}},
    {"Linux F2", "\x1b[[B", {0, 60}},
    {"Linux F3", "\x1b[[C", {0, 61}},
    {"Linux F4", "\x1b[[D", {0, 62}},
    {"Linux F5", "\x1b[[E", {0, 63}},
    {"Linux F6", "\x1b[17~", {0, 64}},
    {"Linux F11", "\x1b[23~", {0, 133}},
};

// Keys that are one byte or start with a lone ESC.
const std::vector<KeyCase> kCharacterKeys = {
    {"a", "a", {'a'}},
    {"Enter (CR)", "\r", {13}},
    {"Ctrl-J (LF)", "\n", {10}},
    {"Backspace (DEL)", "\x7f", {8}},
    {"Backspace (BS)", "\b", {8}},
    {"Tab", "\t", {9}},
    {"Ctrl-C", "\x03", {3}},
    {"Ctrl-S", "\x13", {19}},
    {"Ctrl-Z", "\x1a", {26}},
    {"Ctrl-\\", "\x1c", {28}},
    {"Ctrl+Space", std::string_view("\0", 1), {0, 3}},
    {"Esc", "\x1b", {27}},
    {"Esc Esc", "\x1b\x1b", {27, 27}},
    {"Esc Esc Esc", "\x1b\x1b\x1b", {27, 27, 27}},
    {"Esc then Tab at once", "\x1b\t", {27, 9}},
    {"Esc then Alt+x", "\x1b\x1bx", {27, 0, 45}},
    {"Alt+Up (ESC ESC form)", "\x1b\x1b[A", {0, 152}},
    {"Alt+q", "\x1bq", {0, 16}},
    {"Alt+Q", "\x1bQ", {0, 16}},
    {"Alt+p", "\x1bp", {0, 25}},
    {"Alt+a",
     "\x1b"
     "a",
     {0, 30}},
    {"Alt+l", "\x1bl", {0, 38}},
    {"Alt+z", "\x1bz", {0, 44}},
    {"Alt+m", "\x1bm", {0, 50}},
    {"Alt+O (cut short by the wait)", "\x1bO", {0, 24}},
    {"Alt+1",
     "\x1b"
     "1",
     {0, 120}},
    {"Alt+0",
     "\x1b"
     "0",
     {0, 129}},
    {"Alt+=", "\x1b=", {0, 131}},
    {"Alt+Enter", "\x1b\r", {0, 28}},
    {"Alt+Enter (LF)", "\x1b\n", {0, 28}},
    {"Alt+Enter (xterm's 8-bit form, U+008D)", "\xc2\x8d", {0, 28}},
    {"Alt+i (xterm's 8-bit form, U+00E9) stays the letter", "\xc3\xa9", {130}},
    {"another C1 control (U+008E)", "\xc2\x8e", {}},
    {"Esc then U+008D", "\x1b\xc2\x8d", {}},
    {"Alt+Backspace", "\x1b\x7f", {0, 14}},
    {"Alt+!", "\x1b!", {}},
    {"Alt+e acute", "\x1b\xc3\xa9", {}},
};

// The expected codes are those of code page 437, and a valid character without a place there gives
// nothing. The malformed rows guard against lenient arithmetic: E0 83 A9 would add up to U+00E9
// and C1 A9 to the letter i, yet both must vanish. A broken character must not take its neighbour
// along, so C3 followed by x still gives x. The house is U+2302, which is the 8962 of its CSI u
// row.
const std::vector<KeyCase> kUtf8 = {
    {"e acute", "\xc3\xa9", {130}},
    {"A diaeresis", "\xc3\x84", {142}},
    {"one half", "\xc2\xbd", {171}},
    {"no-break space", "\xc2\xa0", {255}},
    {"box horizontal", "\xe2\x94\x80", {196}},
    {"medium shade", "\xe2\x96\x92", {177}},
    {"greek alpha", "\xce\xb1", {224}},
    {"euro sign: not in the code page", "\xe2\x82\xac", {}},
    {"emoji: not in the code page", "\xf0\x9f\x98\x80", {}},
    {"smiley picture: not mapped back", "\xe2\x98\xba", {}},
    {"the house, the glyph of 127", "\xe2\x8c\x82", {127}},
    {"the house amid text",
     "a\xe2\x8c\x82"
     "b",
     {'a', 127, 'b'}},
    {"the house reported with a modifier (CSI u)", "\x1b[8962u", {127}},
    {"stray continuation byte", "\xa9", {}},
    {"lead byte then ASCII", "\xc3x", {'x'}},
    {"overlong e acute", "\xe0\x83\xa9", {}},
    {"invalid lead byte", "\xc1\xa9", {}},
    {"surrogate", "\xed\xa0\x80", {}},
    {"cut short by the wait", "\xe2\x94", {}},
    {"two in a row", "\xc3\xa9\xc3\xa8", {130, 138}},
};

// Ctrl+Backspace is code 127 where the terminal tells it from Backspace;
// the bytes DEL and BS alone are Backspace, as most terminals send both
// Backspace and Ctrl+Backspace (or Ctrl-H) as one of them.
const std::vector<KeyCase> kBackspaces = {
    {"Backspace (DEL)", "\x7f", {8}},
    {"Backspace (BS)", "\b", {8}},
    {"Ctrl+Backspace (modifyOtherKeys, DEL)", "\x1b[27;5;127~", {127}},
    {"Ctrl+Backspace (modifyOtherKeys, BS)", "\x1b[27;5;8~", {127}},
    {"Ctrl+Backspace (CSI u)", "\x1b[127;5u", {127}},
    {"Ctrl+Backspace (CSI u, BS)", "\x1b[8;5u", {127}},
    {"Ctrl+Shift+Backspace (CSI u)", "\x1b[127;6u", {127}},
    {"Shift+Backspace (modifyOtherKeys)", "\x1b[27;2;127~", {8}},
    {"Backspace (CSI u)", "\x1b[127u", {8}},
    {"Alt+Backspace (CSI u)", "\x1b[127;3u", {0, 14}},
    {"Ctrl+Alt+Backspace (modifyOtherKeys)", "\x1b[27;7;127~", {0, 14}},
    {"Ctrl-H (modifyOtherKeys)", "\x1b[27;5;104~", {8}},
};

// Sequences no key of ours means: each vanishes whole, and what follows
// is still read.
const std::vector<KeyCase> kUnknown = {
    {"unknown number", "\x1b[99~x", {'x'}},
    {"unknown final", "\x1b[1;5Xx", {'x'}},
    {"F13 (rxvt Shift+F3, Linux Shift+F1)", "\x1b[25~x", {'x'}},
    {"F20", "\x1b[34~x", {'x'}},
    {"keypad 5", "\x1b[Ex", {'x'}},
    {"keypad 5 (cursor keys mode)", "\x1bOEx", {'x'}},
    {"Linux keypad 5", "\x1b[Gx", {'x'}},
    {"device attributes report", "\x1b[?1;2cx", {'x'}},
    {"private arrow", "\x1b[>1Ax", {'x'}},
    {"intermediate byte", "\x1b[2 qx", {'x'}},
    {"unknown Linux form", "\x1b[[Zx", {'x'}},
    {"unknown SS3 final", "\x1bOzx", {'x'}},
    {"long parameters", "\x1b[1111111111111111111111111111111111111111111111;5Ax", {'x'}},
    {"long SS3 parameters", "\x1bO1111111111111111111111111111111111111111111111;5Px", {'x'}},
    {"bracketed paste mark", "\x1b[200~x", {'x'}},
    {"cut short by the wait", "\x1b[1;5", {}},
    {"CSI cut short by the wait", "\x1b[", {}},
    {"Linux form cut short by the wait", "\x1b[[", {}},
    {"cut by a control byte, which counts", "\x1b[1\x03", {3}},
    {"cut by a new sequence", "\x1b[1\x1b[B", {0, 80}},
};

// The DOS second codes of a key without a character code, plain and with
// Shift, Ctrl and Alt held, as the PC's BIOS gives them, and xterm's
// sequence of the key with a modifier parameter in place of %d.
struct ModifiedKeyCase {
  const char* key;
  // Used as a printf format, so a row must hold exactly one %d and no other conversion.
  const char* xterm;
  // Second codes alone; the test puts the 0 before them. Shift has a column of its own because it
  // changes the function keys (F1 goes from 59 to 84) but not the cursor keys (Up stays 72).
  int plain, shift, ctrl, alt;
};

// F1 to F10 follow a pattern that helps when checking a row: Shift adds 25, Ctrl 35 and Alt 45 to
// the plain code, so F5 is 63, 88, 98 and 108. F11 and F12 go up by 2 from column to column
// instead, and the cursor keys follow no such rule.
const std::vector<ModifiedKeyCase> kModifiedKeys = {
    {"Up", "\x1b[1;%dA", 72, 72, 141, 152},     {"Down", "\x1b[1;%dB", 80, 80, 145, 160},
    {"Right", "\x1b[1;%dC", 77, 77, 116, 157},  {"Left", "\x1b[1;%dD", 75, 75, 115, 155},
    {"Home", "\x1b[1;%dH", 71, 71, 119, 151},   {"End", "\x1b[1;%dF", 79, 79, 117, 159},
    {"Ins", "\x1b[2;%d~", 82, 82, 146, 162},    {"Del", "\x1b[3;%d~", 83, 83, 147, 163},
    {"PgUp", "\x1b[5;%d~", 73, 73, 132, 153},   {"PgDn", "\x1b[6;%d~", 81, 81, 118, 161},
    {"F1", "\x1b[1;%dP", 59, 84, 94, 104},      {"F2", "\x1b[1;%dQ", 60, 85, 95, 105},
    {"F3", "\x1b[1;%dR", 61, 86, 96, 106},      {"F4", "\x1b[1;%dS", 62, 87, 97, 107},
    {"F5", "\x1b[15;%d~", 63, 88, 98, 108},     {"F6", "\x1b[17;%d~", 64, 89, 99, 109},
    {"F7", "\x1b[18;%d~", 65, 90, 100, 110},    {"F8", "\x1b[19;%d~", 66, 91, 101, 111},
    {"F9", "\x1b[20;%d~", 67, 92, 102, 112},    {"F10", "\x1b[21;%d~", 68, 93, 103, 113},
    {"F11", "\x1b[23;%d~", 133, 135, 137, 139}, {"F12", "\x1b[24;%d~", 134, 136, 138, 140},
};

// Every key with every modifier parameter of Shift, Alt and Ctrl: Alt's
// code whenever Alt is held, else Ctrl's, else Shift's; the lock bits of
// kitty's parameter (Caps Lock 64, Num Lock 128) change nothing.
TEST(KeyDecoder, ModifiedKeysGiveTheDosCodes) {
  for (const ModifiedKeyCase& c : kModifiedKeys) {
    // The bits are Shift 1, Alt 2 and Ctrl 4, so 0 to 7 covers each combination, with no modifier
    // among them.
    for (int bits = 0; bits < 8; ++bits) {
      // The order of the questions is the precedence. For Up, bits 6 (Alt and Ctrl) give 152, bits
      // 5 (Ctrl and Shift) give 141 and bits 1 give 72.
      const int expected = (bits & 2) != 0   ? c.alt
                           : (bits & 4) != 0 ? c.ctrl
                           : (bits & 1) != 0 ? c.shift
                                             : c.plain;
      for (int locks : {0, 64, 128}) {
        // The longest sequence has a key number of two digits and a parameter of three, such as
        // ESC[15;136~, nine bytes and a NUL.
        char bytes[32];
        // The parameter is one more than the sum of the bits: Ctrl+Up with Num Lock is 1 + 4 +
        // 128, so ESC[1;133A must still give 141. Without modifiers it is an explicit 1, which has
        // to mean the plain key.
        std::snprintf(bytes, sizeof bytes, c.xterm, 1 + bits + locks);
        // The parentheses keep the macro from splitting its arguments at the comma inside the
        // braces.
        EXPECT_EQ(decode(bytes), (Codes{0, expected})) << c.key << " " << printable(bytes);
      }
    }
  }
}

// The same keys as other terminals report their modifiers, and the keys
// with a character code that DOS gave codes of their own with a modifier.
const std::vector<KeyCase> kModifiedForms = {
    {"rxvt Ctrl+Up", "\x1bOa", {0, 141}},
    {"rxvt Ctrl+Down", "\x1bOb", {0, 145}},
    {"rxvt Ctrl+Right", "\x1bOc", {0, 116}},
    {"rxvt Ctrl+Left", "\x1bOd", {0, 115}},
    {"rxvt Shift+Right", "\x1b[c", {0, 77}},
    {"rxvt Ctrl+Home", "\x1b[7^", {0, 119}},
    {"rxvt Ctrl+End", "\x1b[8^", {0, 117}},
    {"rxvt Ctrl+PgDn", "\x1b[6^", {0, 118}},
    {"rxvt Ctrl+F1", "\x1b[11^", {0, 94}},
    {"rxvt Ctrl+Shift+F10", "\x1b[21@", {0, 103}},
    {"rxvt Shift+Ins", "\x1b[2$", {0, 82}},
    {"rxvt Alt+Right (ESC before the key)", "\x1b\x1b[C", {0, 157}},
    {"rxvt Alt+PgDn", "\x1b\x1b[6~", {0, 161}},
    {"rxvt Alt+Ctrl+Left", "\x1b\x1bOd", {0, 155}},
    {"rxvt Alt+F10", "\x1b\x1b[21~", {0, 113}},
    {"old xterm Ctrl+F1", "\x1bO5P", {0, 94}},
    {"old xterm Alt+F4", "\x1bO3S", {0, 107}},
    {"SS3 Ctrl+Up", "\x1bO1;5A", {0, 141}},
    {"Linux console F1 (no modifiers told)", "\x1b[[A", {0, 59}},
    {"kitty Shift+Tab", "\x1b[9;2u", {0, 15}},
    {"kitty Ctrl+Tab", "\x1b[9;5u", {0, 148}},
    {"kitty Alt+Tab", "\x1b[9;3u", {0, 165}},
    {"kitty Tab", "\x1b[9u", {9}},
    {"modifyOtherKeys Ctrl+Tab", "\x1b[27;5;9~", {0, 148}},
    {"kitty Ctrl+Enter", "\x1b[13;5u", {10}},
    {"kitty Shift+Enter", "\x1b[13;2u", {13}},
    {"kitty Alt+Enter", "\x1b[13;3u", {0, 28}},
    {"kitty Alt+Esc", "\x1b[27;3u", {0, 1}},
    {"kitty Ctrl+2", "\x1b[50;5u", {0, 3}},
    {"kitty Ctrl+6", "\x1b[54;5u", {30}},
    {"kitty Ctrl+-", "\x1b[45;5u", {31}},
    {"kitty Ctrl+c", "\x1b[99;5u", {3}},
    {"kitty Ctrl+c with Num Lock", "\x1b[99;133u", {3}},
    {"kitty keypad 0", "\x1b[57399u", {'0'}},
    {"kitty keypad 9 with Num Lock", "\x1b[57408;129u", {'9'}},
    {"kitty keypad .", "\x1b[57409u", {'.'}},
    {"kitty keypad /", "\x1b[57410u", {'/'}},
    {"kitty keypad *", "\x1b[57411u", {'*'}},
    {"kitty keypad -", "\x1b[57412u", {'-'}},
    {"kitty keypad +", "\x1b[57413u", {'+'}},
    {"kitty keypad Enter", "\x1b[57414u", {13}},
    {"kitty keypad Alt+Enter", "\x1b[57414;3u", {0, 166}},
    {"kitty keypad =", "\x1b[57415u", {'='}},
    {"kitty keypad ,", "\x1b[57416u", {','}},
    {"kitty keypad Left", "\x1b[57417u", {0, 75}},
    {"kitty keypad Ctrl+Right", "\x1b[57418;5u", {0, 116}},
    {"kitty keypad Up", "\x1b[57419u", {0, 72}},
    {"kitty keypad Down", "\x1b[57420u", {0, 80}},
    {"kitty keypad Ctrl+PgUp", "\x1b[57421;5u", {0, 132}},
    {"kitty keypad PgDn", "\x1b[57422u", {0, 81}},
    {"kitty keypad Home", "\x1b[57423u", {0, 71}},
    {"kitty keypad Alt+End", "\x1b[57424;3u", {0, 159}},
    {"kitty keypad Ins", "\x1b[57425u", {0, 82}},
    {"kitty keypad Del", "\x1b[57426u", {0, 83}},
    {"kitty keypad 5 (Begin)", "\x1b[57427ux", {'x'}},
    {"kitty F13", "\x1b[57376ux", {'x'}},
};

// Runs a whole table even when rows fail, since EXPECT_EQ goes on; the table name, the key and the
// printed bytes tell which row it was.
void check_table(const char* table, const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    // This form of decode also lets the wait run out after the last byte. The rows for a lone ESC
    // and for sequences cut short depend on that.
    EXPECT_EQ(decode(c.bytes), c.codes) << table << ": " << c.key << " " << printable(c.bytes);
  }
}

// A key may have several forms that must agree: Home comes as ESC[H, ESC O H and ESC[1~, all {0,
// 71}. In the CSI u form the number is a character, so 233 goes through the code page and gives
// 130, while 97 with parameter 3 is Alt+a, {0, 30}.
TEST(KeyDecoder, XtermTmuxAndScreenKeys) { check_table("xterm", kXtermKeys); }

// After ESC O the case of the final byte matters: A is Up, but a is urxvt's Ctrl+Up, and the small
// letters p to y are the keypad's digits.
TEST(KeyDecoder, KeysInTheKeypadTransmitMode) { check_table("transmit mode", kTransmitMode); }

// rxvt tells the modifier by the final byte instead of a parameter: ~ for none, $ for Shift, ^ for
// Ctrl and @ for both, where Ctrl's code wins. In the Linux console's ESC[[A the second [ must not
// end the sequence, or F1 would come out as a stray A.
TEST(KeyDecoder, RxvtAndLinuxConsoleKeys) { check_table("rxvt/linux", kRxvtAndLinuxKeys); }

// ESC before a character is Alt, and a second ESC makes the first a key of its own unless a cursor
// sequence follows: ESC ESC x is Esc and Alt+x, but ESC ESC [A is Alt+Up. ESC O also begins the
// keypad sequences, so it can become Alt+O just when the wait ends.
TEST(KeyDecoder, CharacterKeysEscAndAlt) { check_table("characters", kCharacterKeys); }

// The number in the sequence decides, not the control code it would make: 127 or 8 with Ctrl is
// Ctrl+Backspace, while 104, the letter h, with Ctrl is 8. Alt outranks Ctrl here too and gives
// {0, 14}.
TEST(KeyDecoder, CtrlBackspaceAloneGives127) { check_table("backspace", kBackspaces); }

TEST(KeyDecoder, Utf8GivesCodePage437Codes) { check_table("utf-8", kUtf8); }

// The x after most sequences shows where the decoder stopped: swallowing too little would leave
// extra characters before it, too much would lose it. The long parameters exceed any int and must
// still be skipped up to their final byte. A control byte or a new ESC inside a sequence drops
// what came before and is then read itself.
TEST(KeyDecoder, UnknownSequencesVanishWhole) { check_table("unknown", kUnknown); }

// Lock bits count here as well: 99;133 is 1 + 4 + 128, so Ctrl+c still gives 3. The keypad's Enter
// and the main one agree when plain but differ with Alt, 166 against 28.
TEST(KeyDecoder, ModifiedKeysInOtherForms) { check_table("modified", kModifiedForms); }

// A terminal's answers to mode queries are kept apart from the keys, in
// the order they came; an answer about an ANSI mode, which is never asked,
// and a malformed one are swallowed.
TEST(KeyDecoder, ModeReportsAreNoKeys) {
  // Driven directly, since the codes that decode returns would not show the reports.
  KeyDecoder decoder;
  // Six answers with the keys a and b among them. 2;1 lacks the question mark of a private mode,
  // and ?25 before the b lacks a state, so four reports remain.
  const std::string_view bytes =
      "\x1b[?7;2$ya\x1b[?66;1$y\x1b[?1;0$y\x1b[2;1$y\x1b[?25$yb\x1b[?25;1$y";
  for (char byte : bytes) decoder.add(static_cast<unsigned char>(byte));
  Codes codes;
  while (decoder.has_code()) codes.push_back(decoder.take());
  // A stray $, y or digit here would mean that part of an answer was taken for typing.
  EXPECT_EQ(codes, (Codes{'a', 'b'}));
  std::vector<std::pair<int, int>> reports;
  // Taking all the codes first must leave the reports in place, as the two are queued separately.
  while (decoder.has_report()) {
    const ModeReport report = decoder.take_report();
    reports.emplace_back(report.mode, report.state);
  }
  // State 0 is an answer like the others, so {1, 0} is reported and not dropped.
  EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{7, 2}, {66, 1}, {1, 0}, {25, 1}}));
}

// A sequence gives nothing until its last byte and needs no wait: pieces
// arriving one by one make the same key.
TEST(KeyDecoder, SequencesInPiecesNeedNoWait) {
  // A row in these tables must be complete at its last byte and give nothing earlier. Rows such as
  // a lone ESC, which need the timeout, would fail here and belong in the other tables.
  for (const auto* table : {&kXtermKeys, &kRxvtAndLinuxKeys, &kTransmitMode}) {
    for (const KeyCase& c : *table) {
      // New for each row, so that a sequence left open by one failure cannot spoil the next.
      KeyDecoder decoder;
      for (std::size_t i = 0; i + 1 < c.bytes.size(); ++i) {
        decoder.add(static_cast<unsigned char>(c.bytes[i]));
        EXPECT_FALSE(decoder.has_code()) << c.key << " after " << i + 1 << " bytes";
        // The decoder must report an open sequence from its first byte on, or a caller would not
        // know that a timeout is still due.
        EXPECT_TRUE(decoder.partial()) << c.key << " after " << i + 1 << " bytes";
      }
      // With false the timeout is left out, so the codes can come from the last byte alone: for
      // ESC[A, ESC and [ give nothing and A gives {0, 72}.
      EXPECT_EQ(decode(decoder, c.bytes.substr(c.bytes.size() - 1), false), c.codes) << c.key;
      EXPECT_FALSE(decoder.partial()) << c.key;
    }
  }
}

// Each sequence must end at its own final byte, with no pause to mark it: in ESC[Ab the A
// completes Up and the b is a letter again.
TEST(KeyDecoder, KeysInOneReadComeOutInOrder) {
  EXPECT_EQ(decode("a\x1b[Ab\x1bOP\x1b[6~\xc3\xa9\r"),
            (Codes{'a', 0, 72, 'b', 0, 59, 0, 81, 130, 13}));
}

TEST(KeyDecoder, EscWaitsForTheTimeout) {
  KeyDecoder decoder;
  // A lone ESC may still be the start of a sequence, so it is held and gives no code yet.
  EXPECT_EQ(decode(decoder, "\x1b", false), Codes{});
  EXPECT_TRUE(decoder.partial());
  decoder.timeout();
  EXPECT_FALSE(decoder.partial());
  // No new bytes go in; this just takes the 27 that the timeout put in the queue.
  EXPECT_EQ(decode(decoder, "", false), Codes{27});
}

// A timeout with nothing pending must neither produce a 27 nor change how the next byte is read.
TEST(KeyDecoder, TimeoutWithoutSequenceChangesNothing) {
  KeyDecoder decoder;
  decoder.timeout();
  EXPECT_FALSE(decoder.has_code());
  EXPECT_EQ(decode(decoder, "a", false), Codes{'a'});
}

// Esc, a pause longer than the wait, then "[A": Esc and two characters,
// as the user typed them.
TEST(KeyDecoder, PauseAfterEscSplitsTheKeys) {
  KeyDecoder decoder;
  // Called without false, decode ends the wait, so the Esc is settled before the next bytes come.
  Codes codes = decode(decoder, "\x1b");
  // The same decoder goes on: had the ESC still been open, these two bytes would have completed
  // Up, {0, 72}.
  Codes rest = decode(decoder, "[A");
  codes.insert(codes.end(), rest.begin(), rest.end());
  EXPECT_EQ(codes, (Codes{27, '[', 'A'}));
}

// Esc and a key's sequence within the wait are one key, as rxvt sends Alt
// with a cursor key: Alt+Down.
TEST(KeyDecoder, EscThenSequenceWithinTheWait) {
  // The second key begins right after the B that ends the first, and its ESC must count as a new
  // Alt prefix: Alt+x, {0, 45}.
  EXPECT_EQ(decode("\x1b\x1b[B\x1bx"), (Codes{0, 160, 0, 45}));
}

TEST(KeyDecoder, EveryAsciiByteAloneGivesOneKey) {
  // NUL is left out because it is Ctrl+Space and gives two codes, 0 and 3.
  for (int byte = 1; byte < 0x80; ++byte) {
    if (byte == 0x1b) continue;
    Codes codes = decode(std::string(1, static_cast<char>(byte)));
    // An assertion that ends the test, as codes[0] below must not be read from an empty list.
    ASSERT_EQ(codes.size(), 1u) << byte;
    // DEL is the one byte here that does not stand for itself: it gives 8, the same as BS.
    int expected = byte == 0x7f ? 8 : byte;
    EXPECT_EQ(codes[0], expected) << byte;
  }
}

}  // namespace
}  // namespace belz::keyboard
