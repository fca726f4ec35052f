// Recipients as the age tool reads them, on the command line and in files.
#include <sodium.h>

#include <algorithm>

#include "age/age.h"

namespace belz::age {
namespace {

// parse_recipient turns one text into a 32-byte key: it refuses SSH keys by their start, then
// checks the age1 start, the Bech32 form, the decoded prefix and the length. parse_recipients_file
// runs it on each line that is neither empty nor a comment and gives up at the first bad one. Both
// write the error only on failure.
bool is_ssh_key(std::string_view text) {
  return text.starts_with("ssh-") || text.starts_with("ecdsa-") || text.starts_with("sk-");
}

// What is wrong with a line of a recipients file, without its text: the
// file may hold secrets, an identity pasted by mistake most of all.
std::string line_fault(std::string_view line, const std::string& why) {
  // This reason can be passed on as it is: parse_recipient's message for SSH keys is fixed and
  // quotes nothing of the line.
  if (is_ssh_key(line)) return why;
  if (line.starts_with("AGE-SECRET-KEY-")) {
    return "an identity, not a recipient (age-keygen -y gives its recipient)";
  }
  return "not an age1... recipient";
}

}  // namespace

std::optional<X25519Recipient> parse_recipient(std::string_view text, std::string* error) {
  if (is_ssh_key(text)) {
    *error = "SSH keys are not supported as recipients (give an age1... key)";
    return std::nullopt;
  }
  if (!text.starts_with("age1") && !text.starts_with("AGE1")) {
    *error = "not an age recipient (an age1... key)";
    return std::nullopt;
  }
  std::string why;
  const std::optional<Bech32> decoded = bech32_decode(text, &why);
  if (!decoded) {
    *error = "malformed age recipient: " + why;
    return std::nullopt;
  }
  // The start alone does not settle the prefix: "age1name1..." passes the test above but splits at
  // its last '1', giving "age1name".
  if (decoded->hrp != "age") {
    *error = "plugin and post-quantum recipients are not supported (give an age1... X25519 key)";
    return std::nullopt;
  }
  const std::optional<std::vector<unsigned char>> bytes = bech32_bytes(decoded->values);
  X25519Recipient key{};
  if (!bytes || bytes->size() != key.size()) {
    *error = "malformed age recipient: not a 32-byte key";
    return std::nullopt;
  }
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

std::optional<std::vector<X25519Recipient>> parse_recipients_file(std::string_view contents,
                                                                  std::string* error) {
  std::vector<X25519Recipient> keys;
  std::size_t number = 0;
  while (!contents.empty()) {
    const std::size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    // A last line without a line feed takes all that remains; end + 1 would wrap to 0 there and
    // the loop would never end.
    contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
    // Skipped lines count too, so the number in an error is the line's place in the file.
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    std::string why;
    const std::optional<X25519Recipient> key = parse_recipient(line, &why);
    if (!key) {
      *error = "line " + std::to_string(number) + ": " + line_fault(line, why);
      return std::nullopt;
    }
    keys.push_back(*key);
  }
  // A file of only comments and empty lines fails, so a returned list has at least one key.
  if (keys.empty()) {
    *error = "no recipients found";
    return std::nullopt;
  }
  return keys;
}

RandomSource system_random() {
  return [](std::span<unsigned char> out) { randombytes_buf(out.data(), out.size()); };
}

}  // namespace belz::age
