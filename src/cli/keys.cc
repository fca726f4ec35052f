#include "cli/keys.h"

#include "cli/messages.h"
#include "engine/keys.h"
#include "files/reader.h"
#include "text/number.h"

namespace belz::cli {
namespace {

// The code Enter gives, which ends a key.
constexpr unsigned char kEnter = 13;

// Characters are tested as signed bytes, as the dialogue tests them.
bool is_taken(unsigned char code) { return static_cast<signed char>(code) > 31 || code == kEnter; }

// A key table as the dialogue would have filled it, wiped when it goes.
struct WipedTable {
  engine::KeyTable table;
  ~WipedTable() { engine::forget_keys(table); }
};

}  // namespace

std::optional<unsigned char> combined_key_of(const std::vector<std::string>& keys,
                                             std::string* error) {
  if (keys.empty() || keys.size() > kMaxKeys) {
    *error = "give 1 to 15 keys, not " + std::to_string(keys.size());
    return std::nullopt;
  }
  WipedTable wiped;
  wiped.table.keys = static_cast<std::int16_t>(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::string& key = keys[k];
    if (key.empty() || key.size() > kMaxKeyLength) {
      *error = "key " + std::to_string(k + 1) + " must have 1 to 79 characters";
      return std::nullopt;
    }
    std::size_t position = 0;
    for (char c : key) {
      const auto code = static_cast<unsigned char>(c);
      if (is_taken(code) && code != kEnter) wiped.table.key[k][position++] = code;
    }
    wiped.table.key[k][position] = kEnter;
  }
  return engine::combined_key(wiped.table);
}

namespace {

// The bytes of the key file, at most kMaxKeyFileBytes of them: a longer
// file is refused by its size or at the first read past the limit.
std::optional<std::string> key_file_bytes(const std::string& path, std::string* error) {
  files::Status why = files::Status::ok();
  auto reader = files::TextReader::open(path, &why);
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
    *error = shown_name(path) + ": too large for a key file (more than " +
             std::to_string(kMaxKeyFileBytes) + " bytes)";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::optional<std::vector<std::string>> read_key_file(const std::string& path, std::string* error) {
  std::optional<std::string> bytes = key_file_bytes(path, error);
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
  return keys;
}

std::optional<unsigned char> ask_keys(terminal::Prompt& prompt) {
  std::int16_t keys = 0;
  while (keys < 1 || keys > static_cast<std::int16_t>(kMaxKeys)) {
    prompt.write("Enter the number of keys (1-15): ");
    std::optional<std::string> answer = prompt.read_line();
    if (!answer) {
      prompt.write("\n");
      return std::nullopt;
    }
    keys = text::number_from_text(*answer);
  }
  WipedTable wiped;
  wiped.table.keys = keys;
  for (int k = 0; k < keys; ++k) {
    prompt.write(keys == 1 ? std::string("Enter code key : ")
                           : "Enter code key " + std::to_string(k + 1) + ": ");
    auto& row = wiped.table.key[static_cast<std::size_t>(k)];
    std::size_t position = 0;
    int code = 0;
    do {
      code = prompt.read_byte();
      if (code < 0) {
        prompt.write("\n");
        return std::nullopt;
      }
      if (code == '\n' || position == kMaxKeyLength) code = kEnter;
      if (!is_taken(static_cast<unsigned char>(code))) continue;
      if (code != kEnter) prompt.write("*");
      row[position++] = static_cast<unsigned char>(code);
    } while (code != kEnter);
    prompt.write("\n");
  }
  return engine::combined_key(wiped.table);
}

}  // namespace belz::cli
