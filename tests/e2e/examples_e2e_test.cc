// The command lines the README and the manual show, run as a user would
// type them in a terminal, in a folder holding the files they name: each
// ends with status 0. Where an example asks the keys, they are given at
// the prompt. Placeholders that no machine has (age1... recipients) leave
// their example out, and "find /" looks only in the folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The manual's EXAMPLES: the lines between .nf and .fi, unescaped.
std::vector<std::string> manual_examples() {
  std::vector<std::string> commands;
  bool in_examples = false;
  bool in_block = false;
  for (std::string line : lines_of(std::string(BELZ_SOURCE) + "/doc/belzanthor.1")) {
    if (line.starts_with(".SH")) in_examples = line == ".SH EXAMPLES";
    if (!in_examples) continue;
    if (line == ".nf" || line == ".fi") {
      in_block = line == ".nf";
      continue;
    }
    if (!in_block) continue;
    for (std::size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at)) {
      line.erase(at, 1);
    }
    commands.push_back(line);
  }
  return commands;
}

// The README's command-line section: its indented commands, not the
// synopsis.
std::vector<std::string> readme_examples() {
  std::vector<std::string> commands;
  bool in_section = false;
  for (const std::string& line : lines_of(std::string(BELZ_SOURCE) + "/README.md")) {
    if (line.starts_with("## ")) in_section = line == "## The command line";
    if (!in_section || !line.starts_with("    ") || line.starts_with("     ")) continue;
    if (line.find('[') != std::string::npos) continue;
    commands.push_back(line.substr(4));
  }
  return commands;
}

// The files the examples name, in a folder that is also $HOME: letters and
// an old disk of encrypted files, notes, the keys, a file whose keys are
// lost. Every key is "Z".
void make_example_files(const TempDir& dir) {
  const std::string program = shell_quote(program_path());
  const std::string prose = std::string(BELZ_SOURCE) + "/tests/cli/texts/harbour.txt";
  std::filesystem::create_directory(dir / "letters");
  std::filesystem::create_directory(dir / "old-disk");
  write_bytes(dir / "notes", "Hi\n");
  write_bytes(dir / ".keys", "Z\n");
  const std::string make = "cd " + shell_quote(dir.path().string()) + " && " + program +
                           " encrypt -q -k Z -o letters/a.enc notes && " + program +
                           " encrypt -q -k Z -o old.enc " + shell_quote(prose) +
                           " && cp old.enc old-disk/";
  ASSERT_EQ(std::system(make.c_str()), 0);
}

class Examples : public ::testing::TestWithParam<std::string> {};

TEST_P(Examples, RunToStatusZero) {
  std::string command = GetParam();
  if (command.find("age1...") != std::string::npos) GTEST_SKIP() << "placeholder recipients";
  if (auto at = command.find("find / "); at != std::string::npos) command.replace(at, 7, "find . ");
  TempDir dir;
  make_example_files(dir);
  const std::filesystem::path bin = std::filesystem::path(program_path()).parent_path();
  Tmux term("cd " + shell_quote(dir.path().string()) + " && export HOME=$PWD PATH=" +
            shell_quote(bin.string()) + ":$PATH && " + command + "; echo status=$?; sleep 600");
  // Answer each key dialogue as it comes, until the run has ended.
  int answered = 0;
  bool ended = false;
  while (!ended) {
    ASSERT_TRUE(eventually([&] {
      const std::string screen = term.screen_text();
      ended = screen.find("status=") != std::string::npos;
      int asked = 0;
      for (std::size_t at = screen.find("(1-15):"); at != std::string::npos;
           at = screen.find("(1-15):", at + 1)) {
        ++asked;
      }
      return ended || asked > answered;
    })) << command
        << "\n"
        << term.screen_text();
    if (ended) break;
    term.type("1");
    term.keys({"Enter"});
    ASSERT_TRUE(term.wait_for("Enter code key :")) << term.screen_text();
    term.type("Z");
    term.keys({"Enter"});
    ++answered;
  }
  EXPECT_NE(term.screen_text().find("status=0"), std::string::npos) << command << "\n"
                                                                    << term.screen_text();
}

std::vector<std::string> all_examples() {
  std::vector<std::string> commands = readme_examples();
  for (const std::string& command : manual_examples()) commands.push_back(command);
  return commands;
}

INSTANTIATE_TEST_SUITE_P(ReadmeAndManual, Examples, ::testing::ValuesIn(all_examples()),
                         [](const auto& test) { return "Example" + std::to_string(test.index); });

TEST(Examples, AreFoundInBoth) {
  EXPECT_GE(readme_examples().size(), 3u);
  EXPECT_GE(manual_examples().size(), 3u);
}

}  // namespace
}  // namespace belz::testing
