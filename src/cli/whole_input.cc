#include "cli/whole_input.h"

namespace belz::cli {

namespace {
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

std::optional<std::string_view> WholeInput::checked(std::string_view raw) {
  const std::uint64_t start = offset_;
  offset_ += raw.size();
  if (final_ctrl_z_ && !raw.empty()) return refuse_ctrl_z(*final_ctrl_z_);
  const bool carried = held_return_.has_value();
  if (carried && raw.front() != '\n') return refuse_return(*held_return_);
  held_return_.reset();
  std::size_t end = raw.size();
  if (const std::size_t ctrl_z = raw.find('\x1a'); ctrl_z != std::string_view::npos) {
    if (ctrl_z + 1 < raw.size()) return refuse_ctrl_z(start + ctrl_z);
    final_ctrl_z_ = start + ctrl_z;
    end = ctrl_z;
  }
  for (std::size_t cr = raw.find('\r'); cr < end; cr = raw.find('\r', cr + 1)) {
    if (cr + 1 == end && end == raw.size()) {
      held_return_ = start + cr;
      end = cr;
    } else if (cr + 1 == end || raw[cr + 1] != '\n') {
      return refuse_return(start + cr);
    }
  }
  if (!carried) return raw.substr(0, end);
  kept_.assign("\r");
  kept_.append(raw.substr(0, end));
  return kept_;
}

std::optional<std::string_view> WholeInput::form(std::string_view raw) {
  const std::optional<std::string_view> block = checked(raw);
  if (!block || next_ == nullptr) return block;
  return next_->form(*block);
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
