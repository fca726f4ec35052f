#include "keyboard/decoder.h"

#include <array>
#include <vector>

#include "keyboard/codes.h"
#include "text/cp437.h"

namespace belz::keyboard {

namespace {

constexpr unsigned char kEscByte = 0x1B;
constexpr unsigned char kDelByte = 0x7F;
constexpr unsigned char kShiftTab = 15;
constexpr unsigned char kAltBackspace = 14;
constexpr unsigned char kCtrlSpace = 3;
constexpr unsigned char kAltEsc = 1;
constexpr unsigned char kCtrlTab = 148;
constexpr unsigned char kAltTab = 165;
constexpr unsigned char kAltKeypadEnter = 166;
constexpr unsigned char kCtrlEnter = 10;
// kitty's numbers for the keys of the keypad, KP_0 to KP_BEGIN.
constexpr int kKeypadFirst = 57399;
constexpr int kKeypadLast = 57427;
constexpr char32_t kEightBitAltReturn = 0x8D;
// The house, the glyph of code 127: the one character below 128 that
// typing it gives, since on the DOS keyboard it came from Ctrl+Backspace,
// which most terminals send as the Backspace byte.
constexpr char32_t kHouse = 0x2302;
constexpr unsigned char kHouseCode = 0x7F;
// Terminals send a few parameter bytes; a CSI or SS3 sequence with more is
// not a key.
constexpr std::size_t kMaxParameters = 32;

bool is_parameter(unsigned char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool is_intermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x2F; }
bool is_final(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
bool is_letter(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// DOS second codes of Alt with a letter: the scan codes of the keys.
constexpr std::array<unsigned char, 26> kAltLetters = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N-Z
};

// The numbers of a parameter string ("1;5" gives 1 and 5, an empty field
// gives -1). Private forms (a '?', '<', '=' or '>') give nothing; the
// sub-parameters after ':' are skipped.
std::vector<int> parse_numbers(const std::string& parameters, bool* is_private) {
  std::vector<int> numbers{-1};
  bool in_sub = false;
  *is_private = false;
  for (char c : parameters) {
    if (c == ';') {
      numbers.push_back(-1);
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;
    } else if (c >= '0' && c <= '9') {
      if (in_sub) continue;
      int& number = numbers.back();
      if (number < 0) number = 0;
      if (number < 100000) number = number * 10 + (c - '0');
    } else {
      *is_private = true;
    }
  }
  return numbers;
}

// The code of a typed character above ASCII, or 0 when it has none.
unsigned char code_of_typed(char32_t code_point) {
  if (code_point == kHouse) return kHouseCode;
  return text::cp437_from_code_point(code_point);
}

int number_at(const std::vector<int>& numbers, std::size_t index) {
  return index < numbers.size() ? numbers[index] : -1;
}

// The modifier parameter is 1 plus the sum of Shift 1, Alt 2, Ctrl 4 (and
// of Super, Hyper, Meta and the locks, which DOS had not).
constexpr int kShiftBit = 1;
constexpr int kAltBit = 2;
constexpr int kCtrlBit = 4;
bool has_alt(int modifier) { return modifier > 1 && ((modifier - 1) & kAltBit) != 0; }
bool has_ctrl(int modifier) { return modifier > 1 && ((modifier - 1) & kCtrlBit) != 0; }
bool has_shift(int modifier) { return modifier > 1 && ((modifier - 1) & kShiftBit) != 0; }
// The modifier parameter of Shift, Ctrl and Ctrl+Shift: rxvt's finals.
constexpr int kShiftModifier = 1 + kShiftBit;
constexpr int kCtrlModifier = 1 + kCtrlBit;
constexpr int kCtrlShiftModifier = 1 + kCtrlBit + kShiftBit;
int with_alt(int modifier) { return (modifier > 1 ? modifier : 1) | kAltBit; }

// The second codes the PC's BIOS gives a key without a character code with
// Shift, Ctrl or Alt held: Alt's when Alt is held, else Ctrl's, else
// Shift's. Shift leaves the cursor and editing keys as they are.
struct ModifiedKey {
  unsigned char plain, shift, ctrl, alt;
};
constexpr std::array<ModifiedKey, 12> kModifiedKeys = {{
    {key::kHome, key::kHome, 119, 151},
    {key::kUp, key::kUp, 141, 152},
    {key::kPgUp, key::kPgUp, 132, 153},
    {key::kLeft, key::kLeft, 115, 155},
    {key::kRight, key::kRight, 116, 157},
    {key::kEnd, key::kEnd, 117, 159},
    {key::kDown, key::kDown, 145, 160},
    {key::kPgDn, key::kPgDn, 118, 161},
    {key::kIns, key::kIns, 146, 162},
    {key::kDel, key::kDel, 147, 163},
    {key::kF11, 135, 137, 139},
    {key::kF12, 136, 138, 140},
}};
// F1-F10 (59-68) with Shift are 84-93, with Ctrl 94-103, with Alt 104-113.
constexpr unsigned char kShiftF1 = 84;
constexpr unsigned char kCtrlF1 = 94;
constexpr unsigned char kAltF1 = 104;

unsigned char modified_code(unsigned char plain, int modifier) {
  if (plain >= key::kF1 && plain <= key::kF10) {
    const unsigned char base = has_alt(modifier)     ? kAltF1
                               : has_ctrl(modifier)  ? kCtrlF1
                               : has_shift(modifier) ? kShiftF1
                                                     : key::kF1;
    return static_cast<unsigned char>(base + plain - key::kF1);
  }
  for (const ModifiedKey& row : kModifiedKeys) {
    if (row.plain != plain) continue;
    if (has_alt(modifier)) return row.alt;
    if (has_ctrl(modifier)) return row.ctrl;
    return has_shift(modifier) ? row.shift : row.plain;
  }
  return plain;
}

// Second codes of the ESC [ n ~ keys, or 0 for those swallowed.
unsigned char tilde_key(int number) {
  switch (number) {
    case 1:
    case 7:
      return key::kHome;
    case 2:
      return key::kIns;
    case 3:
      return key::kDel;
    case 4:
    case 8:
      return key::kEnd;
    case 5:
      return key::kPgUp;
    case 6:
      return key::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<unsigned char>(key::kF1 + number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<unsigned char>(key::kF1 + 5 + number - 17);
    case 23:
      return key::kF11;
    case 24:
      return key::kF12;
    default:
      return 0;
  }
}

// Second codes of the final bytes that CSI and SS3 share, or 0.
unsigned char cursor_key(unsigned char final_byte) {
  switch (final_byte) {
    case 'A':
    case 'a':
      return key::kUp;
    case 'B':
    case 'b':
      return key::kDown;
    case 'C':
    case 'c':
      return key::kRight;
    case 'D':
    case 'd':
      return key::kLeft;
    case 'H':
      return key::kHome;
    case 'F':
      return key::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<unsigned char>(key::kF1 + final_byte - 'P');
    default:
      return 0;
  }
}

}  // namespace

ModeReport KeyDecoder::take_report() {
  const ModeReport report = reports_.front();
  reports_.pop_front();
  return report;
}

unsigned char KeyDecoder::take() {
  unsigned char code = codes_.front();
  codes_.pop_front();
  return code;
}

void KeyDecoder::add(unsigned char byte) {
  switch (state_) {
    case State::ground:
      ground(byte);
      break;
    case State::escape:
      escape(byte);
      break;
    case State::csi:
      csi(byte);
      break;
    case State::csi_linux:
      csi_linux(byte);
      break;
    case State::ss3:
      ss3(byte);
      break;
    case State::utf8:
      utf8(byte);
      break;
  }
}

void KeyDecoder::timeout() {
  if (state_ == State::escape) {
    if (double_escape_) emit(kEsc);
    emit(kEsc);
  } else if (state_ == State::ss3 && parameters_.empty()) {
    if (double_escape_) emit(kEsc);
    emit_alt('O');
  }
  reset();
}

void KeyDecoder::reset() {
  state_ = State::ground;
  double_escape_ = false;
  parameters_.clear();
  intermediate_ = false;
  intermediate_byte_ = 0;
  overlong_ = false;
  utf8_.reset();
}

void KeyDecoder::abandon(unsigned char byte) {
  reset();
  ground(byte);
}

void KeyDecoder::emit_extended(unsigned char second_code) {
  emit(0);
  emit(second_code);
}

void KeyDecoder::emit_alt(unsigned char character) {
  if (is_letter(character)) {
    emit_extended(kAltLetters[static_cast<std::size_t>((character | 0x20) - 'a')]);
  } else if (character >= '1' && character <= '9') {
    emit_extended(static_cast<unsigned char>(120 + character - '1'));
  } else if (character == '0') {
    emit_extended(129);
  } else if (character == '-') {
    emit_extended(130);
  } else if (character == '=') {
    emit_extended(131);
  } else if (character == '\r' || character == '\n') {
    emit_extended(key::kAltEnter);
  } else if (character == kDelByte || character == kBackspace) {
    emit_extended(kAltBackspace);
  }
}

void KeyDecoder::ground(unsigned char byte) {
  if (byte == kEscByte) {
    state_ = State::escape;
  } else if (byte == 0) {
    emit_extended(kCtrlSpace);
  } else if (byte == kDelByte) {
    emit(kBackspace);
  } else if (byte < 0x80) {
    emit(byte);
  } else {
    start_utf8(byte, false);
  }
}

void KeyDecoder::escape(unsigned char byte) {
  if (byte == '[') {
    state_ = State::csi;
    return;
  }
  if (byte == 'O') {
    state_ = State::ss3;
    return;
  }
  if (byte == kEscByte) {
    if (double_escape_) emit(kEsc);  // a third Esc: the first was alone
    double_escape_ = true;
    return;
  }
  if (double_escape_) emit(kEsc);
  reset();
  if (byte >= 0x80) {
    start_utf8(byte, true);
  } else if (byte >= 0x20 || byte == '\r' || byte == '\n' || byte == kBackspace) {
    emit_alt(byte);  // Alt with a printable character DOS has no code for: nothing
  } else {
    // Esc followed at once by another control key: both keys, as typed.
    emit(kEsc);
    ground(byte);
  }
}

void KeyDecoder::csi(unsigned char byte) {
  if (byte == '[' && parameters_.empty() && !intermediate_ && !overlong_) {
    state_ = State::csi_linux;
  } else if (is_parameter(byte)) {
    if (parameters_.size() < kMaxParameters) {
      parameters_.push_back(static_cast<char>(byte));
    } else {
      overlong_ = true;
    }
  } else if (byte == '$' && !intermediate_ && !parameters_.empty() &&
             parameters_.find_first_not_of("0123456789") == std::string::npos) {
    finish_csi(byte);  // rxvt's Shift form, ESC [ 5 $, ends on an intermediate byte
  } else if (is_intermediate(byte)) {
    if (!intermediate_) intermediate_byte_ = byte;
    intermediate_ = true;
  } else if (is_final(byte)) {
    finish_csi(byte);
  } else if (byte == kEscByte) {
    reset();
    state_ = State::escape;
  } else {
    abandon(byte);
  }
}

void KeyDecoder::csi_linux(unsigned char byte) {
  if (is_final(byte)) {
    if (byte >= 'A' && byte <= 'E')
      emit_extended(static_cast<unsigned char>(key::kF1 + byte - 'A'));
    reset();
  } else if (byte == kEscByte) {
    reset();
    state_ = State::escape;
  } else {
    abandon(byte);
  }
}

void KeyDecoder::ss3(unsigned char byte) {
  if (is_parameter(byte)) {
    if (parameters_.size() < kMaxParameters) {
      parameters_.push_back(static_cast<char>(byte));
    } else {
      overlong_ = true;
    }
  } else if (is_final(byte)) {
    finish_ss3(byte);
  } else if (byte == kEscByte) {
    reset();
    state_ = State::escape;
  } else {
    abandon(byte);
  }
}

// rxvt gives the modifiers in the final byte: ^ Ctrl, $ Shift, @ both.
int rxvt_modifier(unsigned char final_byte, int modifier) {
  switch (final_byte) {
    case '^':
      return kCtrlModifier;
    case '$':
      return kShiftModifier;
    case '@':
      return kCtrlShiftModifier;
    default:
      return modifier;
  }
}

// A terminal's answer to a query of a DEC private mode (DECRPM):
// ESC [ ? mode ; state $ y.
bool KeyDecoder::take_mode_report(unsigned char final_byte) {
  if (final_byte != 'y' || intermediate_byte_ != '$' || overlong_ || parameters_.empty() ||
      parameters_[0] != '?') {
    return false;
  }
  bool is_private = false;
  const std::vector<int> numbers = parse_numbers(parameters_.substr(1), &is_private);
  if (!is_private && numbers.size() == 2 && numbers[0] >= 0 && numbers[1] >= 0) {
    reports_.push_back({numbers[0], numbers[1]});
  }
  return true;
}

void KeyDecoder::finish_csi(unsigned char final_byte) {
  if (take_mode_report(final_byte)) {
    reset();
    return;
  }
  bool unusable = intermediate_ || overlong_;
  const bool alt_prefix = double_escape_;  // rxvt's Alt: ESC before the key
  bool is_private = false;
  std::vector<int> numbers = parse_numbers(parameters_, &is_private);
  reset();
  if (unusable || is_private) return;
  int modifier = rxvt_modifier(final_byte, number_at(numbers, 1));
  if (alt_prefix) modifier = with_alt(modifier);
  if (final_byte == '~' || final_byte == '^' || final_byte == '$' || final_byte == '@') {
    finish_tilde(numbers[0], modifier, number_at(numbers, 2));
  } else if (final_byte == 'u') {
    finish_character(numbers[0], modifier);
  } else if (final_byte == 'Z') {
    emit_extended(kShiftTab);
  } else if (unsigned char second = cursor_key(final_byte); second != 0) {
    // rxvt's Shift+arrows end in a-d, which Shift leaves as they are.
    emit_extended(modified_code(second, modifier));
  }
}

void KeyDecoder::finish_tilde(int number, int modifier, int character) {
  if (number == 27 && character > 0) {
    finish_character(character, modifier);  // xterm's modifyOtherKeys form
  } else if (unsigned char second = tilde_key(number); second != 0) {
    emit_extended(modified_code(second, modifier));
  }
}

void KeyDecoder::finish_character(int character, int modifier) {
  if (character <= 0) return;
  if (character >= kKeypadFirst && character <= kKeypadLast) {
    finish_keypad(character, modifier);
    return;
  }
  if (finish_control_key(character, modifier)) return;
  if (character >= 0x80) {
    if (unsigned char code = code_of_typed(static_cast<char32_t>(character)); code != 0) {
      emit(code);
    }
    return;
  }
  auto byte = static_cast<unsigned char>(character);
  if (has_alt(modifier)) {
    emit_alt(byte);
  } else if (has_ctrl(modifier) && (byte == kDelByte || byte == kBackspace)) {
    emit(kHouseCode);  // Ctrl+Backspace, told from Backspace only in this form
  } else if (has_ctrl(modifier) && (byte == '2' || byte == '6' || byte == '-')) {
    // The DOS keyboard's Ctrl+2 is NUL, Ctrl+6 and Ctrl+- are 30 and 31.
    if (byte == '2') {
      emit_extended(kCtrlSpace);
    } else {
      emit(byte == '6' ? 30 : 31);
    }
  } else if (has_ctrl(modifier) && (is_letter(byte) || (byte >= '@' && byte <= '_'))) {
    // Ctrl+@ is NUL, which the keyboard gives as 0 and a second code.
    const auto code = static_cast<unsigned char>(byte & 0x1F);
    if (code == 0) {
      emit_extended(kCtrlSpace);
    } else {
      emit(code);
    }
  } else {
    if (byte == kEscByte) {
      emit(kEsc);
    } else {
      ground(byte);
    }
  }
}

// Tab, Enter and Esc with the modifiers DOS gave them codes for.
bool KeyDecoder::finish_control_key(int character, int modifier) {
  if (character == kTab && (has_alt(modifier) || has_ctrl(modifier) || has_shift(modifier))) {
    emit_extended(has_alt(modifier) ? kAltTab : has_ctrl(modifier) ? kCtrlTab : kShiftTab);
  } else if (character == kEnter && has_ctrl(modifier) && !has_alt(modifier)) {
    emit(kCtrlEnter);
  } else if (character == kEscByte && has_alt(modifier)) {
    emit_extended(kAltEsc);
  } else {
    return false;
  }
  return true;
}

// kitty's keypad keys, each reported apart: the digits and signs give
// their characters, the cursor and editing keys what the keys beside the
// keypad give, and the keypad's 5 nothing.
void KeyDecoder::finish_keypad(int character, int modifier) {
  static constexpr std::string_view kCharacters = "0123456789./*-+\r=,";
  static constexpr std::array<unsigned char, 10> kEditing = {
      key::kLeft, key::kRight, key::kUp,  key::kDown, key::kPgUp,
      key::kPgDn, key::kHome,  key::kEnd, key::kIns,  key::kDel,
  };
  const auto index = static_cast<std::size_t>(character - kKeypadFirst);
  if (index < kCharacters.size()) {
    const auto code = static_cast<unsigned char>(kCharacters[index]);
    if (code == kEnter && has_alt(modifier)) {
      emit_extended(kAltKeypadEnter);
    } else {
      emit(code);
    }
  } else if (index - kCharacters.size() < kEditing.size()) {
    emit_extended(modified_code(kEditing[index - kCharacters.size()], modifier));
  }
}

void KeyDecoder::finish_ss3(unsigned char final_byte) {
  const bool overlong = overlong_;
  const bool alt_prefix = double_escape_;
  bool is_private = false;
  // Old xterm forms put the modifier alone (ESC O 2 P); the last number counts.
  const std::vector<int> numbers = parse_numbers(parameters_, &is_private);
  reset();
  if (overlong) return;
  int modifier = numbers.back();
  // rxvt's Ctrl+arrows are ESC O a-d.
  if (final_byte >= 'a' && final_byte <= 'd') modifier = kCtrlModifier;
  if (alt_prefix) modifier = with_alt(modifier);
  static constexpr std::string_view kKeypad = "*+,-./0123456789";
  if (unsigned char second = cursor_key(final_byte); second != 0) {
    emit_extended(modified_code(second, modifier));
  } else if (final_byte == 'M') {
    emit(kEnter);
  } else if (final_byte == 'I') {
    emit(kTab);  // the keypad's Tab
  } else if (final_byte == 'X') {
    emit('=');
  } else if (final_byte >= 'j' && final_byte <= 'y') {
    emit(static_cast<unsigned char>(kKeypad[final_byte - 'j']));
  }
}

void KeyDecoder::start_utf8(unsigned char lead, bool after_alt) {
  // A continuation byte alone, or no UTF-8 at all, vanishes.
  if (utf8_.add(lead) != text::Utf8Decoder::Step::inside) return;
  utf8_after_alt_ = after_alt;
  state_ = State::utf8;
}

void KeyDecoder::utf8(unsigned char byte) {
  const text::Utf8Decoder::Step step = utf8_.add(byte);
  if (step == text::Utf8Decoder::Step::inside) return;
  if (step == text::Utf8Decoder::Step::cut_short) {
    abandon(byte);
    return;
  }
  reset();
  if (step != text::Utf8Decoder::Step::character || utf8_after_alt_) return;
  const char32_t code_point = utf8_.code_point();
  // xterm's 8-bit form of Alt+Return: a C1 control, never a typed character.
  if (code_point == kEightBitAltReturn) {
    emit_extended(key::kAltEnter);
    return;
  }
  if (unsigned char code = code_of_typed(code_point); code != 0) emit(code);
}

}  // namespace belz::keyboard
