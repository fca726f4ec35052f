#include "engine/large_stream.h"

#include <algorithm>

#include "engine/pair_format.h"
#include "engine/stream.h"
#include "files/text_scan.h"

namespace belz::engine {

StreamOutcome outcome_at_end(const BlockJob& job) {
  if (job.abandoned()) return StreamOutcome::cancelled;
  if (job.read_failed()) return StreamOutcome::read_failed;
  if (job.not_encrypted()) return StreamOutcome::not_encrypted;
  if (job.refused()) return StreamOutcome::refused;
  return StreamOutcome::done;
}

EncryptJob::EncryptJob(files::TextReader& reader, unsigned char key, simd::Simd simd)
    : BlockJob(reader), key_(key), simd_(simd) {}

// A block of carriage returns only gives no text and is passed over, as the
// reader passes it over; so is a block that the stage forms to nothing.
bool EncryptJob::next_block() {
  output_ = {};
  for (;;) {
    const std::string_view read = reader_.read_raw();
    std::string_view raw = read;
    if (raw.empty()) {
      refused_ = stage_ != nullptr && !stage_->finish();
      return false;
    }
    if (stage_ != nullptr) {
      const std::optional<std::string_view> formed = stage_->form(raw, reader_.raw_text_change());
      refused_ = !formed;
      if (refused_) return false;
      raw = *formed;
    }
    char* pairs = pairs_.room_for(2 * raw.size());
    const TextPairs made = encrypt_text(raw, key_, pairs, simd_);
    if (made.ctrl_z) note_ctrl_z(read);
    characters_ += made.characters;
    output_ = std::string_view(pairs, 2 * made.characters);
    if (!output_.empty()) return true;
  }
}

// Ends the text at the block's first Ctrl-Z, noting where it stands when
// more of the file follows it: a Ctrl-Z as a file's last byte, as DOS
// editors wrote it, only marks the end.
void EncryptJob::note_ctrl_z(std::string_view read) {
  const std::uint64_t start = reader_.bytes_consumed() - read.size();
  const std::size_t at = read.find('\x1a');
  reader_.end_text();
  if (at == std::string_view::npos) return;
  if (at + 1 < read.size() || reader_.bytes_consumed() < reader_.file_size()) {
    ctrl_z_at_ = start + at;
  }
}

std::string EncryptJob::shown() const {
  std::string characters(output_.size() / 2, '\0');
  for (std::size_t i = 0; i < characters.size(); ++i) characters[i] = output_[2 * i];
  return characters;
}

bool PairBlocks::next(files::TextReader& reader) {
  const std::string_view block = reader.read_block();
  if (block.empty()) {
    pairs_ = {};
    return false;
  }
  if (!carried_ && block.size() % 2 == 0) {
    pairs_ = block;
    return true;
  }
  joined_.clear();
  if (carried_) joined_.push_back(carry_);
  joined_.insert(joined_.end(), block.begin(), block.end());
  carried_ = joined_.size() % 2 == 1;
  if (carried_) carry_ = joined_.back();
  pairs_ = std::span<const char>(joined_.data(), joined_.size() - (carried_ ? 1 : 0));
  return true;
}

bool CheckJob::next_block() {
  if (reader_.bytes_consumed() >= length_) return false;
  const std::string_view raw = reader_.read_raw();
  if (raw.empty()) return false;
  block_ = raw;
  block_start_ = reader_.bytes_consumed() - raw.size();
  if (check(raw)) return true;
  not_encrypted_ = true;
  return false;
}

bool CheckJob::check(std::string_view raw) {
  if (carried_) {
    // The marker of the carried pair is the block's first byte of text.
    if (raw[0] == '\r' || raw[0] == '\x1a') return check_text(raw);
    if (!is_marker(static_cast<unsigned char>(raw[0]))) {
      bad_pair_ = characters_;
      bad_byte_ = block_start_ + static_cast<std::uint64_t>(raw.data() - block_.data());
      return false;
    }
    ++characters_;
    carried_ = false;
    raw.remove_prefix(1);
  }
  const PairCheck found = check_pairs(raw, simd_);
  // The block's text, read again the slow way, tells which pair is bad.
  if (!found.markers_valid) return check_text(raw);
  characters_ += found.clean / 2;
  if (found.clean == raw.size()) {
    carried_ = raw.size() % 2 == 1;
    return true;
  }
  return check_text(raw.substr(found.clean - found.clean % 2));
}

// The rare block that the text convention changes (a carriage return an
// editor added, a Ctrl-Z at the end): its text first, then its pairs.
bool CheckJob::check_text(std::string_view raw) {
  if (text_.size() < raw.size() + 1) text_.resize(raw.size() + 1);
  std::size_t at = 0;
  if (carried_) text_[at++] = 'x';  // the carried pair's first byte, not looked at
  const files::TextCopy copy = files::copy_text(raw, text_.data() + at, simd_);
  if (copy.ctrl_z) reader_.end_text();
  const std::size_t length = at + copy.length;
  const std::span<const char> pairs(text_.data(), length);
  if (!markers_valid(pairs, simd_)) {
    const std::size_t bad = first_bad_marker(pairs);
    bad_pair_ = characters_ + bad;
    const std::size_t in_raw = files::raw_position_of(raw, 2 * bad + 1 - at);
    bad_byte_ = block_start_ + static_cast<std::uint64_t>(raw.data() - block_.data()) + in_raw;
    return false;
  }
  characters_ += length / 2;
  carried_ = length % 2 == 1;
  return true;
}

DecryptJob::DecryptJob(files::TextReader& reader, unsigned char key, simd::Simd simd)
    : BlockJob(reader), key_(key), simd_(simd) {}

bool DecryptJob::next_block() {
  output_ = {};
  text_size_ = 0;
  if (!blocks_.next(reader_)) return false;
  const std::span<const char> pairs = blocks_.pairs();
  if (!(ends_ == LineEnds::dos ? decrypt_to_lines(pairs) : decrypt_to_text(pairs))) {
    output_ = {};
    not_encrypted_ = true;
    bad_pair_ = characters_ + first_bad_marker(pairs);
    bad_byte_ = reader_.file_offset_of(2 * bad_pair_ + 1);
    return false;
  }
  text_size_ = pairs.size() / 2;
  characters_ += text_size_;
  return true;
}

bool DecryptJob::decrypt_to_lines(std::span<const char> pairs) {
  char* lines = lines_.room_for(pairs.size());
  const LinesMade made = decrypt_lines(pairs, key_, lines, simd_);
  output_ = std::string_view(lines, made.length);
  return made.markers_valid;
}

bool DecryptJob::decrypt_to_text(std::span<const char> pairs) {
  if (text_.size() < pairs.size() / 2) text_.resize(pairs.size() / 2);
  output_ = std::string_view(text_.data(), pairs.size() / 2);
  return decrypt_pairs(pairs, key_, text_.data(), simd_);
}

// The lines hold a carriage return before every line feed that the text
// has not: the text is the lines without it.
std::string DecryptJob::shown() const {
  if (ends_ != LineEnds::dos) return std::string(output_);
  std::string text;
  text.reserve(text_size_);
  for (std::size_t at = 0; at < output_.size(); ++at) {
    if (!(output_[at] == '\r' && at + 1 < output_.size() && output_[at + 1] == '\n')) {
      text.push_back(output_[at]);
    }
  }
  return text;
}

}  // namespace belz::engine
