// UTF-8 decoded a byte at a time, so that a character split between two
// blocks of a file, or between two reads of a terminal, is carried over to
// the next. The one decoder of the program: file names, typed keys and the
// command line's UTF-8 text all go through it.
//
// Well-formed is what RFC 3629 allows: a lead byte C2-F4 and its
// continuation bytes, no overlong form, no surrogate, nothing above
// U+10FFFF.
#pragma once

namespace belz::text {

class Utf8Decoder {
 public:
  enum class Step {
    inside,     // the byte is taken; the character goes on
    character,  // the byte ends a well-formed character: code_point()
    bad,        // the byte is taken, and it or the sequence it ends is no UTF-8
    cut_short,  // the character begun is no UTF-8, for this byte is no
                // continuation byte; the byte itself is not taken
  };

  Step add(unsigned char byte);
  // The character that the last add() ended.
  char32_t code_point() const { return code_point_; }
  // True while a character has begun and waits for more bytes.
  bool inside() const { return left_ > 0; }
  void reset() { left_ = 0; }

 private:
  Step begin(unsigned char lead);
  Step go_on(unsigned char byte);

  char32_t code_point_ = 0;
  char32_t minimum_ = 0;
  int left_ = 0;  // continuation bytes still to come
};

}  // namespace belz::text
