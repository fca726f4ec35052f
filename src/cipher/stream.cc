#include "cipher/stream.h"

#include <cstdint>
#include <cstring>

#include "console/screen.h"

namespace belz::cipher {

namespace {

constexpr unsigned char kFlip = 0x64;
constexpr auto kPlain = static_cast<unsigned char>(kPlainMarker);
constexpr auto kMarked = static_cast<unsigned char>(kFlipMarker);

const unsigned char* bytes(std::span<const char> text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

void encrypt_pairs(std::span<const char> text, unsigned char key, char* pairs) {
  const unsigned char* in = bytes(text);
  auto* out = reinterpret_cast<unsigned char*>(pairs);
  const std::size_t count = text.size();
  for (std::size_t i = 0; i < count; ++i) {
    const auto c = static_cast<unsigned char>(in[i] ^ key);
    const bool control = static_cast<signed char>(c) < 32;
    out[2 * i] = control ? static_cast<unsigned char>(c ^ kFlip) : c;
    out[2 * i + 1] = control ? kMarked : kPlain;
  }
}

bool markers_valid(std::span<const char> pairs) {
  const unsigned char* in = bytes(pairs);
  const std::size_t count = pairs.size() / 2;
  unsigned char bad = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char marker = in[2 * i + 1];
    bad |= static_cast<unsigned char>(marker != kPlain && marker != kMarked);
  }
  return bad == 0;
}

bool decrypt_pairs(std::span<const char> pairs, unsigned char key, char* text) {
  const unsigned char* in = bytes(pairs);
  auto* out = reinterpret_cast<unsigned char*>(text);
  const std::size_t count = pairs.size() / 2;
  unsigned char bad = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char marker = in[2 * i + 1];
    const unsigned char flip = marker == kMarked ? kFlip : 0;
    out[i] = static_cast<unsigned char>(in[2 * i] ^ flip ^ key);
    bad |= static_cast<unsigned char>(marker != kPlain && marker != kMarked);
  }
  return bad == 0;
}

std::size_t expand_line_ends(std::span<const char> text, char* out) {
  const char* at = text.data();
  const char* const end = at + text.size();
  char* to = out;
  while (at < end) {
    const auto* feed =
        static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    const char* stop = feed == nullptr ? end : feed;
    std::memcpy(to, at, static_cast<std::size_t>(stop - at));
    to += stop - at;
    if (feed == nullptr) break;
    *to++ = '\r';
    *to++ = '\n';
    at = feed + 1;
  }
  return static_cast<std::size_t>(to - out);
}

std::size_t screenful_length(std::string_view text, int rows) {
  if (rows <= 0) return 0;
  int row = 0;
  int column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      column = 0;
      continue;
    }
    if (c == '\n' || ++column == console::kColumns) {
      column = 0;
      if (++row == rows) return i + 1;
    }
  }
  return text.size();
}

}  // namespace belz::cipher
