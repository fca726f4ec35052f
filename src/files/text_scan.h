// The reading half of the text convention over one block of raw file bytes:
// every carriage return (13) dropped, the text ended at the first Ctrl-Z
// (26). TextReader runs these on each block it reads.
//
// On x86-64 the scans take 16 bytes at a time with SSE2, so that a block
// with neither byte is passed over at memory speed and a block of DOS text,
// with a carriage return every few dozen bytes, is copied in runs rather
// than byte by byte. The *_portable versions are the same functions without
// vector instructions, built everywhere so that tests hold both to the same
// results; on machines without SSE2 they are the only ones.
#pragma once

#include <cstddef>
#include <span>

namespace belz::files {

// What copy_text made of a block.
struct TextCopy {
  std::size_t length = 0;  // bytes of text written
  bool ctrl_z = false;     // a Ctrl-Z ended the text inside the block
};

// Where the first carriage return or Ctrl-Z of raw stands; raw.size() when
// raw holds neither, and then raw is its own text.
std::size_t find_text_control(std::span<const char> raw);
std::size_t find_text_control_portable(std::span<const char> raw);

// Writes the text of raw to text, which must hold raw.size() bytes and not
// overlap raw: raw without its carriage returns, up to its first Ctrl-Z.
TextCopy copy_text(std::span<const char> raw, char* text);
TextCopy copy_text_portable(std::span<const char> raw, char* text);

}  // namespace belz::files
