#include "cli/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/platform.h"

namespace belz::cli {
std::optional<int> descriptor_named(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (std::string_view folder : platform::descriptor_folders()) {
    if (!path.starts_with(folder)) continue;
    const std::string_view number = std::string_view(path).substr(folder.size());
    int fd = 0;
    auto [end, fault] = std::from_chars(number.data(), number.data() + number.size(), fd);
    if (fault == std::errc() && end == number.data() + number.size() && !number.empty() &&
        std::isdigit(static_cast<unsigned char>(number.front())) != 0) {
      return fd;
    }
  }
  return std::nullopt;
}

bool replaces_a_file(const std::string& path) {
  if (names_a_descriptor(path)) return false;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return S_ISREG(status.st_mode);
  return errno == ENOENT && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

engine::RunOutput output_for(const std::string& path, int standard_output,
                             const files::WriteOptions& options) {
  if (path == "-") return engine::RunOutput::descriptor(standard_output, "standard output");
  if (auto fd = descriptor_named(path)) return engine::RunOutput::named_descriptor(*fd, path);
  return engine::RunOutput::file(path, options);
}

}  // namespace belz::cli
