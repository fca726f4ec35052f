#include "cli/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "files/plain_writer.h"
#include "files/writer.h"
#include "platform/platform.h"

namespace belz::cli {
namespace {

class FileOutput final : public Output {
 public:
  explicit FileOutput(files::SafeWriter writer) : writer_(std::move(writer)) {}
  bool write(std::string_view bytes) override { return writer_.write(bytes); }
  files::Status commit() override { return writer_.commit(); }
  bool ready_for(files::FlushGroup& group) override { return writer_.ready_for(group); }

 private:
  files::SafeWriter writer_;
};

class DescriptorOutput final : public Output {
 public:
  DescriptorOutput(int fd, const std::string& name) : writer_(fd, name) {}
  bool write(std::string_view bytes) override { return writer_.write(bytes); }
  files::Status commit() override { return writer_.flush(); }

 private:
  files::PlainWriter writer_;
};

// A copy of a descriptor of the program's, closed with the output.
class CopiedDescriptorOutput final : public Output {
 public:
  CopiedDescriptorOutput(int fd, const std::string& name) : fd_(fd), writer_(fd, name) {}
  ~CopiedDescriptorOutput() override { ::close(fd_); }
  CopiedDescriptorOutput(const CopiedDescriptorOutput&) = delete;
  CopiedDescriptorOutput& operator=(const CopiedDescriptorOutput&) = delete;
  bool write(std::string_view bytes) override { return writer_.write(bytes); }
  files::Status commit() override { return writer_.flush(); }

 private:
  int fd_;
  files::PlainWriter writer_;
};

}  // namespace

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

std::unique_ptr<Output> file_output(const std::string& path, files::Status* why) {
  auto writer = files::SafeWriter::create(path, why);
  if (!writer) return nullptr;
  return std::make_unique<FileOutput>(std::move(*writer));
}

std::unique_ptr<Output> file_output(const std::string& path, files::Status* why,
                                    const files::WriteOptions& options) {
  auto writer = files::SafeWriter::create(path, options, why);
  if (!writer) return nullptr;
  return std::make_unique<FileOutput>(std::move(*writer));
}

std::unique_ptr<Output> named_descriptor_output(int fd, const std::string& path,
                                                files::Status* why) {
  // A descriptor the caller gave survived exec, so it is never close-on-exec;
  // one the program opened for itself always is, and is not the caller's N.
  const int descriptor_flags = ::fcntl(fd, F_GETFD);
  const int flags = ::fcntl(fd, F_GETFL);
  if (descriptor_flags < 0 || (descriptor_flags & FD_CLOEXEC) != 0 || flags < 0 ||
      (flags & O_ACCMODE) == O_RDONLY) {
    *why = files::Status::posix(files::Action::write, path, EBADF);
    return nullptr;
  }
  if (::isatty(fd) == 1) {
    *why = files::Status::refused(files::Action::write, path, "is a terminal");
    return nullptr;
  }
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) {
    *why = files::Status::posix(files::Action::write, path, errno);
    return nullptr;
  }
  return std::make_unique<CopiedDescriptorOutput>(copy, path);
}

std::unique_ptr<Output> descriptor_output(int fd, const std::string& name) {
  return std::make_unique<DescriptorOutput>(fd, name);
}

}  // namespace belz::cli
