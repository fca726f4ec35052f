// Turns the bytes a terminal sends into the key codes of the DOS keyboard.
//
// The decoder is pure: it is fed bytes with add() and told with timeout()
// that no further byte came within the Esc wait; it never reads a file and
// never looks at a clock. Codes come out in order from take().
//
// A key with a character code gives that code; a key without one gives 0,
// then its DOS second code:
//
//   key                 xterm, tmux, screen             rxvt, Linux console     codes
//   Up Down Right Left  ESC[A..ESC[D, ESCOA..ESCOD      ESC[a..d, ESCOa..d      0 72/80/77/75
//   Home                ESC[H, ESCOH, ESC[1~            ESC[7~                  0 71
//   End                 ESC[F, ESCOF, ESC[4~            ESC[8~                  0 79
//   Ins Del             ESC[2~ ESC[3~                                           0 82, 0 83
//   PgUp PgDn           ESC[5~ ESC[6~                                           0 73, 0 81
//   F1-F4               ESCOP..ESCOS, ESC[11~..ESC[14~  ESC[[A..ESC[[D          0 59-62
//   F5                  ESC[15~                         ESC[[E                  0 63
//   F6-F10              ESC[17~..ESC[21~                                        0 64-68
//   F11 F12             ESC[23~ ESC[24~                                         0 133, 0 134
//   Shift+Tab           ESC[Z                                                   0 15
//   Alt+Enter           ESC CR (or ESC LF), U+008D (xterm's 8-bit form)         0 28
//   Alt+Backspace       ESC DEL (or ESC BS)                                     0 14
//   Alt+Q..P            ESC q, ESC Q ...                                        0 16-25
//   Alt+A..L Z..M       ESC a, ESC A ...                                        0 30-38, 44-50
//   Alt+1..9 0 - =      ESC 1 ...                                               0 120-131
//   Ctrl+Space          NUL                                                     0 3
//   Esc                 ESC, then nothing within the wait                       27
//   Enter               CR                                                      13
//   Ctrl-J              LF                                                      10
//   Backspace           DEL (127) or BS (8)                                     8
//   Ctrl+Backspace      ESC[27;5;127~, ESC[27;5;8~ (xterm's modifyOtherKeys),   127
//                       ESC[127;5u; as DEL or BS alone it is Backspace
//   the house glyph     U+2302 (typed or pasted as UTF-8)                       127
//   keypad in application mode (ESCOM Enter, ESCOI Tab, ESCO space, ESCOj..ESCOy
//   * + , - . / 0-9) gives its character.
//
// The terminal backend asks for the keypad's transmit mode (smkx: the cursor
// keys' and the keypad's application modes), so the SS3 forms above are what
// xterm, VTE and tmux send for the cursor keys, Home and End; st then sends
// ESC[2~, ESC[3~ and ESC[1;5F for Ins, Del and Ctrl+End. In st and rxvt the
// keypad's cursor keys with NumLock off then send the keypad's digit forms,
// which give digits, as with NumLock on: the bytes are the same.
//
// Modifiers, where the terminal reports them (xterm's parameter ESC[1;5A,
// ESC[5;3~, ESCO5P; rxvt's finals ^ Ctrl, $ Shift, @ both, its ESC Oa-d for
// Ctrl+arrows and its ESC before a key's sequence for Alt; kitty's CSI u),
// give the second codes of the DOS keyboard: with Alt held Alt's, else with
// Ctrl Ctrl's, else with Shift Shift's, as the PC's BIOS ranks them.
//
//   key           plain  Shift  Ctrl   Alt
//   F1-F10        59-68  84-93  94-103 104-113
//   F11 F12       133 134 135 136 137 138 139 140
//   Home Up PgUp  71 72 73   as plain   119 141 132   151 152 153
//   Left Right    75 77      as plain   115 116       155 157
//   End Down PgDn 79 80 81   as plain   117 145 118   159 160 161
//   Ins Del       82 83      as plain   146 147       162 163
//   Tab           9          0 15       0 148         0 165
//   Enter         13         13         10            0 28 (keypad 0 166)
//   Esc           27         27         27            0 1
//
// Characters reported with modifiers (ESC[105;5u, ESC[27;5;105~) give their
// character, with Ctrl applied to letters and to @ [ \ ] ^ _ (and Ctrl+2 0 3,
// Ctrl+6 30, Ctrl+- 31, as on DOS); Backspace so reported with Ctrl is 127.
// kitty's keypad keys (CSI 57399u to 57426u) give the keypad's characters
// and the cursor and editing keys' codes. Super, Hyper, Meta and the locks
// of kitty's parameter are no DOS modifiers and change nothing.
//
// A terminal's answer to a mode query (ESC[?7;2$y) is no key: it is kept
// apart, for take_report(). Any other complete CSI or SS3 sequence is
// swallowed whole, and so are
// F13-F20 (ESC[25~..ESC[34~, which rxvt and the Linux console send for
// Shift+F-keys in ways that disagree), keypad 5 and Alt with any other
// printable character. An Esc wait that ends inside a sequence swallows what
// came of it, except ESC O, which is Alt+O.
//
// UTF-8 input of a character that the upper half of code page 437 holds
// gives its code (é is 130), and so does the house (⌂, 127); other
// characters (the pictures of 1-31 among them) and malformed UTF-8 vanish,
// but for U+008D, Alt+Return in xterm's 8-bit form; its other 8-bit forms
// are the letters they encode (Alt+i is é).
// Every other byte below 128 is its own code (Ctrl-C 3, Tab 9, Ctrl-Z 26).
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "text/utf8.h"

namespace belz::keyboard {

// A terminal's answer to a query of a DEC private mode (DECRQM): 1 set, 2
// reset, 3 set for good, 4 reset for good, 0 a mode it does not know.
struct ModeReport {
  int mode = 0;
  int state = 0;
};

class KeyDecoder {
 public:
  // Takes the next byte the terminal sent.
  void add(unsigned char byte);
  // No byte followed within the Esc wait: a lone Esc becomes 27 and a
  // sequence cut short is dropped.
  void timeout();

  // True while a sequence has begun and waits for more bytes or timeout().
  bool partial() const { return state_ != State::ground; }
  bool has_code() const { return !codes_.empty(); }
  // The next code; call only while has_code().
  unsigned char take();
  // Answers to mode queries, which are no keys, in the order they came.
  bool has_report() const { return !reports_.empty(); }
  ModeReport take_report();

 private:
  enum class State { ground, escape, csi, csi_linux, ss3, utf8 };

  void ground(unsigned char byte);
  void escape(unsigned char byte);
  void csi(unsigned char byte);
  void csi_linux(unsigned char byte);
  void ss3(unsigned char byte);
  void utf8(unsigned char byte);

  void start_utf8(unsigned char lead, bool after_alt);
  void finish_csi(unsigned char final_byte);
  bool take_mode_report(unsigned char final_byte);
  void finish_ss3(unsigned char final_byte);
  void finish_tilde(int number, int modifier, int character);
  void finish_character(int character, int modifier);
  bool finish_control_key(int character, int modifier);
  void finish_keypad(int character, int modifier);
  // Abandons the sequence being read and handles the byte afresh.
  void abandon(unsigned char byte);
  void reset();

  void emit(unsigned char code) { codes_.push_back(code); }
  void emit_extended(unsigned char second_code);
  void emit_alt(unsigned char character);

  State state_ = State::ground;
  bool double_escape_ = false;           // ESC ESC: an Esc, or Alt with a sequence
  std::string parameters_;               // CSI or SS3 parameter bytes, capped
  bool intermediate_ = false;            // the CSI held an intermediate byte
  unsigned char intermediate_byte_ = 0;  // the first of them
  bool overlong_ = false;                // the parameters did not fit the cap
  text::Utf8Decoder utf8_;
  bool utf8_after_alt_ = false;
  std::deque<unsigned char> codes_;
  std::deque<ModeReport> reports_;
};

}  // namespace belz::keyboard
