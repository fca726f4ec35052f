#include "cli/output.h"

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
