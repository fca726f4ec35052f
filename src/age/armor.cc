// The ASCII armor: strict PEM-like lines, as the age tool writes and reads
// them.
#include <sodium.h>

#include "age/age.h"

namespace belz::age {
namespace {

constexpr std::string_view kBegin = "-----BEGIN AGE ENCRYPTED FILE-----\n";
constexpr std::string_view kEnd = "-----END AGE ENCRYPTED FILE-----\n";
// A multiple of 3, so a full line encodes to exactly 64 characters without padding; only the last
// line can carry "=".
constexpr std::size_t kLineBytes = 48;  // 64 columns of base64
constexpr std::size_t kLineColumns = 64;

// Takes at most 48 bytes: the buffer holds 64 columns and the terminating zero that libsodium
// writes, which the append then stops at.
void append_line(std::string_view bytes, std::string& out) {
  char line[kLineColumns + 1];
  sodium_bin2base64(line, sizeof line, reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.append(line);
  out.push_back('\n');
}

}  // namespace

ArmorWriter::ArmorWriter(Sink sink) : sink_(std::move(sink)) {}

// The length must be a multiple of 48, since each pass removes a full line's bytes. The begin line
// goes out with the first lines, all in one sink call.
bool ArmorWriter::put_lines(std::string_view whole_groups) {
  lines_.clear();
  if (!begun_) lines_.append(kBegin);
  begun_ = true;
  for (; !whole_groups.empty(); whole_groups.remove_prefix(kLineBytes)) {
    append_line(whole_groups.substr(0, kLineBytes), lines_);
  }
  good_ = good_ && sink_(lines_);
  return good_;
}

bool ArmorWriter::write(std::string_view bytes) {
  if (!good_) return false;
  // Bytes held back come first, to keep the order. With 40 pending and 100 new, 8 complete a line,
  // 48 go straight out and 44 stay pending.
  if (!pending_.empty()) {
    const std::size_t take = std::min(kLineBytes - pending_.size(), bytes.size());
    pending_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (pending_.size() < kLineBytes) return true;
    if (!put_lines(pending_)) return false;
    pending_.clear();
  }
  const std::size_t whole = bytes.size() - bytes.size() % kLineBytes;
  if (whole > 0 && !put_lines(bytes.substr(0, whole))) return false;
  pending_.assign(bytes.substr(whole));
  return true;
}

bool ArmorWriter::finish() {
  if (!good_) return false;
  lines_.clear();
  if (!begun_) lines_.append(kBegin);
  begun_ = true;
  // Nothing is pending when the total is a multiple of 48, so no empty line precedes the end line.
  if (!pending_.empty()) append_line(pending_, lines_);
  pending_.clear();
  lines_.append(kEnd);
  good_ = sink_(lines_);
  return good_;
}

}  // namespace belz::age
