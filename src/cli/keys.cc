#include "cli/keys.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "cli/messages.h"
#include "engine/key_dialogue.h"
#include "files/reader.h"
#include "keyboard/codes.h"
#include "text/number.h"

namespace belz::cli {
namespace {

// A key table as the dialogue would have filled it, wiped when it goes.
struct WipedTable {
  engine::KeyTable table;
  ~WipedTable() { engine::forget_keys(table); }
};

}  // namespace

std::optional<unsigned char> combined_key_of(const std::vector<std::string>& keys,
                                             std::string* error) {
  if (keys.empty() || keys.size() > static_cast<std::size_t>(engine::kMaxKeys)) {
    *error = "give 1 to 15 keys, not " + std::to_string(keys.size());
    return std::nullopt;
  }
  WipedTable wiped;
  wiped.table.keys = static_cast<std::int16_t>(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::string& key = keys[k];
    if (key.empty() || key.size() > engine::kMaxKeyLength) {
      *error = "key " + std::to_string(k + 1) + " must have 1 to 79 characters";
      return std::nullopt;
    }
    std::size_t position = 0;
    for (char c : key) {
      const auto code = static_cast<unsigned char>(c);
      if (engine::is_taken(code) && code != keyboard::kEnter) wiped.table.key[k][position++] = code;
    }
    wiped.table.key[k][position] = keyboard::kEnter;
  }
  return engine::combined_key(wiped.table);
}

namespace {

// The bytes of the key file, at most kMaxKeyFileBytes of them: a longer
// file is refused by its size or at the first read past the limit.
std::optional<files::TextReader> open_key_file(const std::string& path, int standard_input,
                                               files::Status* why) {
  if (path != "-") return files::TextReader::open(path, why);
  const int fd = ::fcntl(standard_input, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) {
    *why = files::Status::posix(files::Action::open, "standard input", errno);
    return std::nullopt;
  }
  return files::TextReader::adopt(fd, "standard input", why);
}

std::optional<std::string> key_file_bytes(const std::string& path, int standard_input,
                                          std::string* error) {
  files::Status why = files::Status::ok();
  auto reader = open_key_file(path, standard_input, &why);
  if (!reader) {
    *error = describe(why);
    return std::nullopt;
  }
  std::string bytes;
  while (reader->file_size() <= kMaxKeyFileBytes && bytes.size() <= kMaxKeyFileBytes) {
    const std::string_view block = reader->read_raw();
    if (block.empty()) break;
    bytes.append(block.substr(0, kMaxKeyFileBytes + 1 - bytes.size()));
  }
  if (reader->failed()) {
    *error = describe(reader->error());
    return std::nullopt;
  }
  if (reader->file_size() > kMaxKeyFileBytes || bytes.size() > kMaxKeyFileBytes) {
    *error = (path == "-" ? "standard input" : shown_name(path)) +
             ": too large for a key file (more than " + std::to_string(kMaxKeyFileBytes) +
             " bytes)";
    return std::nullopt;
  }
  return bytes;
}

// The first byte of the key the dialogue could not have been given, as
// the refusal names it; "" when it takes them all.
std::string untakeable_in(const std::string& key) {
  for (const char c : key) {
    const auto code = static_cast<unsigned char>(c);
    if (engine::is_taken(code)) continue;
    if (code == keyboard::kTab) return "a Tab";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", code);
    return std::string("byte ") + hex;
  }
  return "";
}

}  // namespace

std::optional<std::vector<std::string>> read_key_file(const std::string& path, std::string* error,
                                                      int standard_input) {
  std::optional<std::string> bytes = key_file_bytes(path, standard_input, error);
  if (!bytes) return std::nullopt;
  // Read as any text file is: carriage returns dropped, ended at a Ctrl-Z.
  files::TextReader text = files::TextReader::over_bytes(std::move(*bytes));
  std::vector<std::string> keys(1);
  unsigned char c = 0;
  while (text.next(c)) {
    if (c == '\n') {
      keys.emplace_back();
    } else {
      keys.back().push_back(static_cast<char>(c));
    }
  }
  if (keys.back().empty()) keys.pop_back();
  for (std::size_t line = 0; line < keys.size(); ++line) {
    std::string& key = keys[line];
    if (const std::string fault = untakeable_in(key); !fault.empty()) {
      *error = (path == "-" ? "standard input" : shown_name(path)) + ": line " +
               std::to_string(line + 1) + ": " + fault +
               " is no key the dialogue takes (characters 32 to 127 only)";
      return std::nullopt;
    }
    // An empty line is the key typed as Enter alone.
    if (key.empty()) key.push_back(static_cast<char>(keyboard::kEnter));
  }
  return keys;
}

namespace {

// The dialogue over the terminal's prompt: the number as the next word of
// the lines typed and echoed by the prompt, as the screen reads it, the
// keys key by key, decoded as the full screen decodes them.
class PromptKeyInput final : public engine::KeyInput {
 public:
  explicit PromptKeyInput(terminal::Prompt& prompt) : prompt_(prompt) {}

  std::optional<std::string> read_answer() override {
    for (;;) {
      if (const auto word = text::next_word(line_, at_)) return std::string(*word);
      std::optional<std::string> line = prompt_.read_line();
      if (!line) return std::nullopt;
      line_ = std::move(*line);
      at_ = 0;
    }
  }
  std::optional<unsigned char> read_code() override {
    const int code = prompt_.read_code();
    if (code < 0) return std::nullopt;
    return static_cast<unsigned char>(code);
  }
  void write(std::string_view text) override { prompt_.write(text); }

 private:
  terminal::Prompt& prompt_;
  std::string line_;  // the last line typed, from the word after the answer on
  std::size_t at_ = 0;
};

}  // namespace

bool ask_key_table(terminal::Prompt& prompt, engine::KeyTable& table) {
  PromptKeyInput input(prompt);
  if (engine::key_dialogue(input, table, engine::kLineLayout)) return true;
  // The line the input ended on is left for the shell's prompt.
  prompt.write("\n");
  return false;
}

std::optional<unsigned char> ask_keys(terminal::Prompt& prompt) {
  WipedTable wiped;
  if (!ask_key_table(prompt, wiped.table)) return std::nullopt;
  return engine::combined_key(wiped.table);
}

}  // namespace belz::cli
