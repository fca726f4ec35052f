// Runs Large File Encryption (F) or Decryption (G) as the menu runs them,
// over a scripted keyboard that answers the dialogue at once: what the
// throughput benchmark (large_files.sh) times, the faces' own path from the
// file name to the end line.
//
//   large_file_run encrypt|decrypt FROM TO KEY
//
// KEY is one key of one character (the combined key a user's keys give).
// The dialogue takes names of at most 79 characters, so the run works in
// FROM's folder, and names TO from there when it lies in it. Prints the end
// line; exit status 0 when the output is complete.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "cipher/cipher.h"
#include "state/state.h"
#include "support/scripted.h"

namespace {

// The row that ends a run that went through: "N characters encrypted, M
// bytes written.".
std::string end_line(const belz::console::Screen& screen) {
  for (int row = belz::console::kRows; row >= 1; --row) {
    const std::string text = screen.row_trimmed(row);
    if (text.find(" bytes written.") != std::string::npos) return text;
  }
  return "";
}

std::string shown(const belz::console::Screen& screen) {
  std::string text;
  for (int row = 1; row <= belz::console::kRows; ++row) text += screen.row_trimmed(row) + "\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 5 ? argv[1] : "";
  if ((mode != "encrypt" && mode != "decrypt") || std::string_view(argv[4]).size() != 1) {
    std::fprintf(stderr, "usage: large_file_run encrypt|decrypt FROM TO KEY\n");
    return 2;
  }
  const std::filesystem::path from = std::filesystem::absolute(argv[2]);
  std::filesystem::path to = std::filesystem::absolute(argv[3]);
  if (to.parent_path() == from.parent_path()) to = to.filename();
  if (::chdir(from.parent_path().c_str()) != 0) {
    std::perror("large_file_run");
    return 2;
  }
  belz::console::ScriptedBackend keys;
  keys.type(from.filename().string() + "\r1\r" + argv[4] + "\r" + to.string() + "\r");
  belz::console::Console console(keys);
  belz::state::SharedState state;
  // The end line waits for a key the script does not hold: the run is over.
  try {
    if (mode == "encrypt") {
      belz::cipher::encrypt_large(console, state);
    } else {
      belz::cipher::decrypt_large(console, state);
    }
  } catch (const belz::console::ScriptExhausted&) {
  }
  const std::string line = end_line(keys.shown());
  if (line.empty()) {
    std::fprintf(stderr, "large_file_run: the run did not go through:\n%s",
                 shown(keys.shown()).c_str());
    return 1;
  }
  std::printf("%s\n", line.c_str());
  return 0;
}
