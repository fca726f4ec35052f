/*
 * Runs the program through a small launch script and learns how it ended from note files beside
 * the work folder. command() gives the line that a terminal runs; the shell then writes the notes
 * in order, and the getters poll for them. A getter called before that line runs just waits until
 * its bound passes.
 */
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <system_error>

#include "support/tmux.h"

namespace belz::testing {

// The notes polled for are renamed into place, so once a name exists its contents are complete.
std::string wait_for_file(const std::string& path) {
  return eventually([&] { return std::filesystem::exists(path); }) ? read_bytes(path) : "";
}

ProgramRun::ProgramRun() : work_(dir_ / "work") {
  std::filesystem::create_directory(work_);
  // exec keeps the process id of the sh that wrote $$, so the pid note names the program itself.
  write_bytes(dir_ / "launch.sh",
              "echo $$ > ../pid.tmp; mv ../pid.tmp ../pid; exec " + shell_quote(program_path()));
}

std::string ProgramRun::command() const {
  return "cd " + shell_quote(work_) + " && ulimit -c 0; stty -a > ../before; sh ../launch.sh;" +
         " echo $? > ../status.tmp; stty -a > ../stty.tmp; mv ../status.tmp ../status;" +
         " mv ../stty.tmp ../stty; read line; echo \"$line\" > ../line.tmp; mv ../line.tmp ../line";
}

std::string ProgramRun::operator/(std::string_view name) const {
  return work_ + "/" + std::string(name);
}

std::vector<std::string> ProgramRun::names() const { return names_in(work_); }

// atoi turns the empty string of a note that never came into 0.
pid_t ProgramRun::pid() const { return std::atoi(wait_for_file(dir_ / "pid").c_str()); }

std::string ProgramRun::status() const { return wait_for_file(dir_ / "status"); }

std::string ProgramRun::line_after() const { return wait_for_file(dir_ / "line"); }

bool ProgramRun::holds_a_file_besides(const std::vector<std::string>& names) const {
  const std::string fds = "/proc/" + std::to_string(pid()) + "/fd";
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
    // An unnamed file still shows a link target inside the folder, with a name the system made up,
    // so it matches none of the given names.
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (!target.starts_with(work_ + "/")) continue;
    const std::string name = target.substr(work_.size() + 1);
    if (std::find(names.begin(), names.end(), name) == names.end()) return true;
  }
  return false;
}

void ProgramRun::expect_terminal_restored() const {
  const std::string after = wait_for_file(dir_ / "stty");
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after, read_bytes(dir_ / "before"));
  std::istringstream words(after);
  const std::vector<std::string> modes{std::istream_iterator<std::string>(words), {}};
  // Whole words are compared: a mode that is off is printed as "-echo", which does not match
  // "echo".
  for (const char* mode : {"icanon", "echo", "isig", "ixon", "icrnl", "opost"}) {
    EXPECT_NE(std::find(modes.begin(), modes.end(), mode), modes.end()) << mode << "\n" << after;
  }
}

}  // namespace belz::testing
