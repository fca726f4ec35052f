// The command line's promise that text goes in whole: the DOS text
// convention the format keeps (a Ctrl-Z ends the text, a carriage return is
// dropped) would cut a file short or lose bytes of it without a word, so
// an input that the convention would change is refused instead, with the
// byte where it would. A Ctrl-Z as the last byte and CR LF line ends change
// nothing and are taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/large_stream.h"

namespace belz::cli {

// An input stage with the words of its fault.
class FaultedStage : public engine::InputStage {
 public:
  virtual const std::string& fault() const = 0;
};

// Passes each raw block on to `next` (when given) without what the text
// convention would do nothing with (a final Ctrl-Z, a CR held back until
// its LF is seen in the next block), and refuses a Ctrl-Z with bytes after
// it or a carriage return not followed by a line feed, at its byte offset
// from 0: "byte 1325 is a Ctrl-Z with more text after it: ...".
class WholeInput final : public FaultedStage {
 public:
  explicit WholeInput(FaultedStage* next = nullptr) : next_(next) {}
  bool checks_text_changes() const override { return true; }
  bool passes_text_as_is() const override { return next_ == nullptr; }
  std::optional<std::string_view> form(std::string_view raw, std::size_t text_change) override;
  bool finish() override;
  const std::string& fault() const override;

 private:
  std::nullopt_t refuse_ctrl_z(std::uint64_t at);
  std::nullopt_t refuse_return(std::uint64_t at);
  // The block without the bytes held back, its carried CR in front.
  std::optional<std::string_view> checked(std::string_view raw, std::size_t text_change);

  FaultedStage* next_;
  std::uint64_t offset_ = 0;                   // of the block's first byte in the input
  std::optional<std::uint64_t> held_return_;   // a CR at the end of the last block
  std::optional<std::uint64_t> final_ctrl_z_;  // a Ctrl-Z that ended the last block
  std::string kept_;
  std::string fault_;
};

}  // namespace belz::cli
