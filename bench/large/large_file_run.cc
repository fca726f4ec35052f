// Runs the streaming core of Large File Encryption or Decryption from one
// path to another with a combined key, with no console: what the throughput
// benchmark (large_files.sh) times.
//
//   large_file_run encrypt|decrypt FROM TO KEY
//
// KEY is the combined key as one character (the XOR of the first characters
// of the keys a user would type). Exit status 0 when the output is complete.
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/large_stream.h"

namespace {

const char* outcome_name(belz::engine::StreamOutcome outcome) {
  using belz::engine::StreamOutcome;
  switch (outcome) {
    case StreamOutcome::done:
      return "done";
    case StreamOutcome::cancelled:
      return "cancelled";
    case StreamOutcome::open_failed:
      return "the input cannot be opened";
    case StreamOutcome::read_failed:
      return "the input cannot be read";
    case StreamOutcome::write_failed:
      return "the output cannot be written";
    case StreamOutcome::not_encrypted:
      return "the input is not an encrypted file";
    case StreamOutcome::refused:
      return "the input was refused";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 5 ? argv[1] : "";
  if ((mode != "encrypt" && mode != "decrypt") || std::string_view(argv[4]).size() != 1) {
    std::fprintf(stderr, "usage: large_file_run encrypt|decrypt FROM TO KEY\n");
    return 2;
  }
  const auto key = static_cast<unsigned char>(argv[4][0]);
  belz::engine::NoProgress progress;
  const auto result = mode == "encrypt"
                          ? belz::engine::encrypt_large_file(argv[2], argv[3], key, progress)
                          : belz::engine::decrypt_large_file(argv[2], argv[3], key, progress);
  if (result.outcome != belz::engine::StreamOutcome::done) {
    std::fprintf(stderr, "large_file_run: %s\n", outcome_name(result.outcome));
    return 1;
  }
  std::printf("%llu characters, %llu bytes written\n",
              static_cast<unsigned long long>(result.characters),
              static_cast<unsigned long long>(result.bytes_written));
  return 0;
}
