#include "support/test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/syscall.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace belz::testing {

std::vector<std::string> screen_rows(const console::Screen& screen) {
  std::vector<std::string> result;
  for (int row = 1; row <= console::kRows; ++row) result.push_back(screen.row_trimmed(row));
  return result;
}

std::string screen_text(const console::Screen& screen) {
  std::vector<std::string> all = screen_rows(screen);
  while (!all.empty() && all.back().empty()) all.pop_back();
  std::string joined;
  for (const auto& row : all) joined += row + "\n";
  return joined;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "belz-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view name) const { return (path_ / name).string(); }

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> result;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    result.push_back(entry.path().filename().string());
  }
  std::sort(result.begin(), result.end());
  return result;
}

InFolder::InFolder(const std::filesystem::path& folder) : before_(std::filesystem::current_path()) {
  std::filesystem::current_path(folder);
}

InFolder::~InFolder() {
  std::error_code ignored;
  std::filesystem::current_path(before_, ignored);
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace belz::testing

namespace belz::testing {

bool blocked_in_poll(int thread_id) {
  std::ifstream syscall("/proc/self/task/" + std::to_string(thread_id) + "/syscall");
  long number = -1;
  syscall >> number;
  if (!syscall) return false;
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

}  // namespace belz::testing
