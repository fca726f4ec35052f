#include "engine/pair_buffer.h"

#include <span>

namespace belz::engine {

namespace {

// The entries of a pass as one span: the count is read once, as writes
// through character slots could otherwise alias it.
std::span<Entry> entries(PairBuffer& buffer) {
  return std::span<Entry>(buffer.all_text).first(static_cast<std::size_t>(buffer.max_row));
}

std::span<const Entry> entries(const PairBuffer& buffer) {
  return std::span<const Entry>(buffer.all_text).first(static_cast<std::size_t>(buffer.max_row));
}

// One pass over all entries per key, key 1 first.
void xor_step(PairBuffer& buffer, const KeyTable& table) {
  for (int count_keys = 0; count_keys < table.keys; ++count_keys) {
    unsigned char first = table.key[static_cast<std::size_t>(count_keys)][0];
    for (Entry& entry : entries(buffer)) entry.character ^= first;
  }
}

void marker_step(PairBuffer& buffer) {
  for (Entry& entry : entries(buffer)) entry = mark(entry.character);
}

void undo_marker_step(PairBuffer& buffer) {
  for (Entry& entry : entries(buffer)) entry.character = unmark(entry);
}

// Called with the first byte behind the 24000th entry. An odd final byte is
// ignored as anywhere else, and so are the line ends an editor adds at the
// end of a full file (their carriage returns are already dropped); two
// bytes of anything else are a whole pair more, which does not fit.
bool pair_follows(files::TextReader& fin, unsigned char letter) {
  int others = 0;
  do {
    if (letter != '\n' && ++others == 2) return true;
  } while (fin.next(letter));
  return false;
}

}  // namespace

void take_in_text_char(PairBuffer& buffer, unsigned char letter) {
  if (buffer.full()) return;
  buffer.all_text[static_cast<std::size_t>(buffer.max_row++)] = {letter, kMarkerPlain};
}

void forward_transform(PairBuffer& buffer, const KeyTable& table) {
  xor_step(buffer, table);
  marker_step(buffer);
}

void reverse_transform(PairBuffer& buffer, const KeyTable& table) {
  undo_marker_step(buffer);
  xor_step(buffer, table);
}

std::string encrypted_bytes(const PairBuffer& buffer) {
  std::span<const Entry> held = entries(buffer);
  std::string bytes(held.size() * 2, '\0');
  std::size_t at = 0;
  for (const Entry& entry : held) {
    bytes[at++] = static_cast<char>(entry.character);
    bytes[at++] = static_cast<char>(entry.marker);
  }
  return bytes;
}

std::string characters(const PairBuffer& buffer) {
  std::span<const Entry> held = entries(buffer);
  std::string text(held.size(), '\0');
  std::size_t at = 0;
  for (const Entry& entry : held) text[at++] = static_cast<char>(entry.character);
  return text;
}

EncryptedTakeIn take_in_encrypted(PairBuffer& buffer, files::TextReader& fin) {
  EncryptedTakeIn result;
  int row = 0;
  int column = 0;
  unsigned char letter = 0;
  while (fin.next(letter)) {
    if (row == kPairEntries) {
      result.too_long = pair_follows(fin, letter);
      break;
    }
    Entry& entry = buffer.all_text[static_cast<std::size_t>(row)];
    if (column == 0) {
      entry.character = letter;
      column = 1;
      continue;
    }
    entry.marker = letter;
    if (!is_marker(letter)) result.real_file = false;
    column = 0;
    ++row;
  }
  result.read_error = fin.failed();
  buffer.max_row = static_cast<std::int16_t>(row);
  return result;
}

}  // namespace belz::engine
