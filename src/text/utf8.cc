/*
 * Decodes UTF-8 one byte per call: add() hands the byte to begin() or go_on(), depending on how
 * many continuation bytes are still awaited.
 */
#include "text/utf8.h"

namespace belz::text {

Utf8Decoder::Step Utf8Decoder::add(unsigned char byte) {
  return left_ > 0 ? go_on(byte) : begin(byte);
}

Utf8Decoder::Step Utf8Decoder::begin(unsigned char lead) {
  if (lead < 0x80) {
    code_point_ = lead;
    return Step::character;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    left_ = 1;
    minimum_ = 0x80;
    code_point_ = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    left_ = 2;
    minimum_ = 0x800;
    code_point_ = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    left_ = 3;
    minimum_ = 0x10000;
    code_point_ = lead & 0x07u;
  } else {
    return Step::bad;  // a continuation byte alone, or no UTF-8 at all
  }
  return Step::inside;
}

Utf8Decoder::Step Utf8Decoder::go_on(unsigned char byte) {
  if ((byte & 0xC0) != 0x80) {
    // With left_ at 0 the caller can offer this same byte again, as a lead.
    left_ = 0;
    return Step::cut_short;
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
  if (--left_ > 0) return Step::inside;
  // Checked on the last byte: E0 80 80 adds up to 0, below its minimum_ of 0x800, and is refused
  // as overlong.
  const bool well_formed = code_point_ >= minimum_ && code_point_ <= 0x10FFFF &&
                           (code_point_ < 0xD800 || code_point_ > 0xDFFF);
  return well_formed ? Step::character : Step::bad;
}

}  // namespace belz::text
