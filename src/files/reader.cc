#include "files/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "files/descriptors.h"
#include "files/text_scan.h"
#include "files/waiting.h"

namespace belz::files {
namespace {

using detail::close_quietly;
using detail::kBlockSize;

constexpr char kCtrlZ = 26;

}  // namespace

struct TextReader::State {
  int fd = -1;
  std::string path;
  Block raw;   // as read from the file
  Block text;  // raw's text, when it differs
  std::uint64_t consumed = 0;
  std::uint64_t size = 0;
  bool ended = false;
  bool abandoned = false;
  GiveUp give_up;
  Status error = Status::ok();
  // The source of a reader over bytes, in place of fd; taken from the front.
  std::string memory;
  std::size_t memory_taken = 0;

  ~State() { close_quietly(fd); }

  std::size_t read_from_memory() {
    const std::size_t got = std::min(raw.size(), memory.size() - memory_taken);
    std::memcpy(raw.data(), memory.data() + memory_taken, got);
    memory_taken += got;
    return got;
  }

  // Raw bytes of the next block; 0 at the end of the file, on an error, or
  // when the read was abandoned.
  std::size_t read_block() {
    if (fd < 0) return read_from_memory();
    const detail::Transfer got = detail::read_some(fd, raw.data(), raw.size(), give_up);
    if (got.stop != detail::Stop::none) {
      abandoned = true;
      error = Status::refused(Action::read, path, "abandoned");
    } else if (got.error != 0) {
      error = Status::posix(Action::read, path, got.error);
    }
    return got.done;
  }

  // The text of the first `got` bytes of raw; notes a Ctrl-Z in ended. Only
  // a block with a carriage return is copied; the rest are delivered from
  // where they were read.
  std::string_view text_of_block(std::size_t got) {
    const std::span<const char> bytes(raw.data(), got);
    const std::size_t control = find_text_control(bytes);
    if (control == got) return {raw.data(), got};
    if (bytes[control] == kCtrlZ) {
      ended = true;
      return {raw.data(), control};
    }
    std::memcpy(text.data(), raw.data(), control);
    const TextCopy copy = copy_text(bytes.subspan(control), text.data() + control);
    ended = copy.ctrl_z;
    return {text.data(), control + copy.length};
  }
};

// Non-blocking for good: opening a FIFO does not wait for its writer, and
// a read that would wait does so in poll (files/waiting.h).
std::optional<TextReader> TextReader::open(const std::string& path, Status* why, Accept accept) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (why != nullptr) *why = Status::posix(Action::open, path, errno);
    return std::nullopt;
  }
  return adopt(fd, path, why, accept);
}

std::optional<TextReader> TextReader::adopt(int fd, const std::string& path, Status* why,
                                            Accept accept) {
  auto fail = [&](int errno_value) -> std::optional<TextReader> {
    if (why != nullptr) *why = Status::posix(Action::open, path, errno_value);
    return std::nullopt;
  };
  auto state = std::make_unique<State>();
  state->fd = fd;
  state->path = path;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (accept == Accept::regular_file && !S_ISREG(st.st_mode)) return fail(EINVAL);
  if (S_ISREG(st.st_mode)) {
    state->size = static_cast<std::uint64_t>(st.st_size);
    // Read-ahead matters only to a file of more than one block.
    if (state->size > kBlockSize) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  if (why != nullptr) *why = Status::ok();
  return TextReader(std::move(state));
}

TextReader TextReader::over_bytes(std::string bytes) {
  auto state = std::make_unique<State>();
  state->size = bytes.size();
  state->memory = std::move(bytes);
  return TextReader(std::move(state));
}

TextReader::TextReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

TextReader::TextReader(TextReader&& other) noexcept
    : state_(std::move(other.state_)), cur_(other.cur_), end_(other.end_) {
  other.cur_ = other.end_ = nullptr;
}

TextReader& TextReader::operator=(TextReader&& other) noexcept {
  state_ = std::move(other.state_);
  cur_ = other.cur_;
  end_ = other.end_;
  other.cur_ = other.end_ = nullptr;
  return *this;
}

TextReader::~TextReader() = default;

bool TextReader::refill() {
  if (!state_) return false;
  State& s = *state_;
  while (!s.ended) {
    std::size_t got = s.read_block();
    if (got == 0) {
      s.ended = true;
      break;
    }
    s.consumed += got;
    const std::string_view text = s.text_of_block(got);
    if (!text.empty()) {
      cur_ = text.data();
      end_ = text.data() + text.size();
      return true;
    }
  }
  cur_ = end_ = nullptr;
  return false;
}

std::size_t TextReader::read(std::span<char> out) {
  std::size_t filled = 0;
  while (filled < out.size() && (cur_ != end_ || refill())) {
    std::size_t n = std::min(out.size() - filled, static_cast<std::size_t>(end_ - cur_));
    std::memcpy(out.data() + filled, cur_, n);
    cur_ += n;
    filled += n;
  }
  return filled;
}

std::string_view TextReader::read_block() {
  if (cur_ == end_ && !refill()) return {};
  const std::string_view block(cur_, static_cast<std::size_t>(end_ - cur_));
  cur_ = end_;
  return block;
}

void TextReader::give_up_when(GiveUp give_up) {
  if (state_) state_->give_up = std::move(give_up);
}

bool TextReader::abandoned() const { return state_ && state_->abandoned; }

std::string_view TextReader::read_raw() {
  if (cur_ != end_) return read_block();
  if (!state_ || state_->ended) return {};
  State& s = *state_;
  const std::size_t got = s.read_block();
  if (got == 0) {
    s.ended = true;
    return {};
  }
  s.consumed += got;
  return {s.raw.data(), got};
}

void TextReader::end_text() {
  if (state_) state_->ended = true;
  cur_ = end_ = nullptr;
}

bool TextReader::failed() const { return state_ && !state_->error.is_ok(); }

const Status& TextReader::error() const {
  static const Status kNone = Status::ok();
  return state_ ? state_->error : kNone;
}

std::uint64_t TextReader::bytes_consumed() const { return state_ ? state_->consumed : 0; }

std::uint64_t TextReader::file_size() const { return state_ ? state_->size : 0; }

}  // namespace belz::files
