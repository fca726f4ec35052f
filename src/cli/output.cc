#include "cli/output.h"

#include <sys/stat.h>

#include <cctype>
#include <string_view>

#include "files/plain_writer.h"
#include "files/writer.h"

namespace belz::cli {
namespace {

class FileOutput final : public Output {
 public:
  explicit FileOutput(files::SafeWriter writer) : writer_(std::move(writer)) {}
  bool write(std::string_view bytes) override { return writer_.write(bytes); }
  files::Status commit() override { return writer_.commit(); }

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

}  // namespace

bool names_a_descriptor(const std::string& path) {
  if (path == "/dev/stdin" || path == "/dev/stdout" || path == "/dev/stderr") return true;
  for (std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!path.starts_with(folder) || path.size() == folder.size()) continue;
    const std::string_view number = std::string_view(path).substr(folder.size());
    bool digits = true;
    for (char c : number) digits = digits && std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (digits) return true;
  }
  return false;
}

bool replaces_a_file(const std::string& path) {
  struct stat status {};
  return !names_a_descriptor(path) && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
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

std::unique_ptr<Output> descriptor_output(int fd, const std::string& name) {
  return std::make_unique<DescriptorOutput>(fd, name);
}

}  // namespace belz::cli
