#include "cli/whole_input.h"

#include "files/reader.h"
#include "files/text_scan.h"

namespace belz::cli {

namespace {
constexpr char kCtrlZ = 26;
constexpr std::string_view kDosText = " (--dos-text takes it as DOS text does)";
}  // namespace

std::nullopt_t WholeInput::refuse_ctrl_z(std::uint64_t at) {
  fault_ = "byte " + std::to_string(at) +
           " is a Ctrl-Z with more text after it: the file would end there" + std::string(kDosText);
  return std::nullopt;
}

std::nullopt_t WholeInput::refuse_return(std::uint64_t at) {
  fault_ = "byte " + std::to_string(at) +
           " is a carriage return without a line feed after it: it would be dropped" +
           std::string(kDosText);
  return std::nullopt;
}

std::optional<std::string_view> WholeInput::checked(std::string_view raw, std::size_t text_change) {
  const std::uint64_t start = offset_;
  offset_ += raw.size();
  if (raw.empty()) return raw;
  if (final_ctrl_z_) return refuse_ctrl_z(*final_ctrl_z_);
  const bool carried = held_return_.has_value();
  if (carried && raw.front() != '\n') return refuse_return(*held_return_);
  held_return_.reset();
  // The one byte found is the first that would change the text: a Ctrl-Z
  // or a CR may stay only as the block's last byte, where a Ctrl-Z ends
  // the text and a CR waits for the next block's first byte.
  const std::size_t at =
      text_change != files::TextReader::kNotLooked ? text_change : files::find_text_change(raw);
  if (at < raw.size()) {
    const bool last = at + 1 == raw.size();
    if (raw[at] == kCtrlZ) {
      if (!last) return refuse_ctrl_z(start + at);
      final_ctrl_z_ = start + at;
    } else {
      if (!last) return refuse_return(start + at);
      held_return_ = start + at;
    }
  }
  const std::string_view text = raw.substr(0, at);
  if (!carried) return text;
  kept_.assign("\r");
  kept_.append(text);
  return kept_;
}

std::optional<std::string_view> WholeInput::form(std::string_view raw, std::size_t text_change) {
  const std::optional<std::string_view> block = checked(raw, text_change);
  if (!block || next_ == nullptr) return block;
  return next_->form(*block, files::TextReader::kNotLooked);
}

bool WholeInput::finish() {
  if (held_return_) {
    refuse_return(*held_return_);
    return false;
  }
  return next_ == nullptr || next_->finish();
}

const std::string& WholeInput::fault() const {
  return fault_.empty() && next_ != nullptr ? next_->fault() : fault_;
}

}  // namespace belz::cli
