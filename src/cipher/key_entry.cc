#include "cipher/key_entry.h"

#include <string>

#include "engine/key_dialogue.h"

namespace belz::cipher {
namespace {

// The dialogue over the console: the number from the input stream, the keys
// straight from the keyboard, so that the end of the line that stays
// pending after the number does not become the first key.
class ConsoleKeyInput final : public engine::KeyInput {
 public:
  explicit ConsoleKeyInput(console::Console& console) : console_(console) {}

  std::optional<std::string> read_answer() override {
    std::string word = console_.read_word();
    if (word.empty() && console_.input_ended()) return std::nullopt;
    return word;
  }
  std::optional<unsigned char> read_code() override { return console_.read_key(); }
  void write(std::string_view text) override { console_.write(text); }

 private:
  console::Console& console_;
};

}  // namespace

bool key_dialogue(console::Console& console, engine::KeyTable& table) {
  ConsoleKeyInput input(console);
  return engine::key_dialogue(input, table, engine::kScreenLayout);
}

}  // namespace belz::cipher
