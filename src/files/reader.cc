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
#include "files/read_ahead.h"
#include "files/text_scan.h"
#include "files/waiting.h"
#include "platform/platform.h"

namespace belz::files {
namespace {

using detail::close_quietly;
using detail::kBlockSize;

constexpr char kCtrlZ = 26;

}  // namespace

// A regular file read on a helper thread, for a file opened by name
// (nobody else's offset moves) and larger than a block; the first read
// starts the thread. Everything else is read where it is asked for: a FIFO
// or a device may wait for ever, beside the ending signal and the GiveUp.
struct TextReader::State {
  int fd = -1;
  std::string path;
  bool fifo = false;
  Block raw;                    // as read from the file without a helper
  Block text;                   // the text of the bytes at `block`, when it differs
  const char* block = nullptr;  // the last block's bytes as read
  bool ahead_wanted = false;
  // What the helper looked for in `block`, and where it found it.
  detail::Scan scanned = detail::Scan::none;
  std::size_t found = 0;
  // What the helper is to look for in raw blocks.
  detail::Scan raw_scan = detail::Scan::none;
  // Where find_text_change stands in what read_raw() last gave, if known.
  std::size_t raw_change = TextReader::kNotLooked;
  std::unique_ptr<detail::ReadAhead> ahead;
  std::uint64_t consumed = 0;
  std::uint64_t size = 0;
  // The block held as text: its size as read, and where it and its text
  // start in the file and in the text.
  std::size_t block_size = 0;
  std::uint64_t block_file_start = 0;
  std::uint64_t block_text_start = 0;
  std::uint64_t text_given = 0;
  bool ended = false;
  bool abandoned = false;
  GiveUp give_up;
  Status error = Status::ok();
  // The source of a reader over bytes, in place of fd; taken from the front.
  std::string memory;
  std::size_t memory_taken = 0;
  std::size_t memory_fails_at = std::string::npos;
  int memory_error = 0;
  std::size_t memory_read_size = kBlockSize;

  // The helper goes first: it reads fd, and memory.
  ~State() {
    ahead.reset();
    close_quietly(fd);
  }

  // A read that reaches the failing byte stops before it, as a disk's
  // read stops before a bad sector, and the next one fails.
  detail::Piece read_from_memory(char* into, std::size_t count) {
    if (memory_taken == memory_fails_at) return {nullptr, 0, memory_error};
    const std::size_t before_fault =
        memory_taken < memory_fails_at ? memory_fails_at - memory_taken : count;
    const std::size_t got = std::min(std::min(count, memory_read_size),
                                     std::min(memory.size() - memory_taken, before_fault));
    std::memcpy(into, memory.data() + memory_taken, got);
    memory_taken += got;
    return {into, got};
  }

  detail::Piece read_from_source(char* into, std::size_t count) {
    if (fd < 0) return read_from_memory(into, count);
    return detail::read_regular(fd, into, count);
  }

  // Raw bytes of the next block at `block`; 0 at the end of the file, on
  // an error, or when the read was abandoned. as_text: the block is to be
  // read as text, not raw.
  std::size_t read_block(bool as_text) {
    if (ahead_wanted) start_ahead(as_text);
    if (ahead) return read_ahead(as_text);
    block = raw.data();
    scanned = detail::Scan::none;
    if (fd < 0) return delivered(read_from_memory(raw.data(), raw.size()));
    const detail::Transfer got = read_from_descriptor();
    if (got.stop != detail::Stop::none) {
      note_abandoned();
    } else if (got.error != 0) {
      error = Status::posix(Action::read, path, got.error);
    }
    return got.done;
  }

  // Until a FIFO has given a byte, its end may only say that its writer
  // has not come yet; once it has given one, it has had a writer.
  detail::Transfer read_from_descriptor() {
    if (fifo && consumed == 0)
      return detail::read_after_writer(fd, raw.data(), raw.size(), give_up);
    return detail::read_some(fd, raw.data(), raw.size(), give_up);
  }

  // No more of the file is wanted.
  void end() {
    ended = true;
    if (ahead) ahead->stop();
  }

  void note_abandoned() {
    abandoned = true;
    error = Status::refused(Action::read, path, "abandoned");
  }

  // Without a thread to be had, the file is read here, as a small one.
  void start_ahead(bool as_text) {
    ahead_wanted = false;
    ahead = detail::ReadAhead::start(
        [this](char* into, std::size_t count) { return read_from_source(into, count); },
        scan_for(as_text));
  }

  detail::Scan scan_for(bool as_text) const { return as_text ? detail::Scan::controls : raw_scan; }

  // The ending signal is watched here, before each block, as read_some
  // watches it before each read. A file changed since the helper read it
  // gives what a read made now would give: one that shrank is cut where it
  // now ends, one that grew past where the helper met its end goes on; both
  // are then read here, as without a helper.
  std::size_t read_ahead(bool as_text) {
    if (detail::ending_noted()) {
      note_abandoned();
      return 0;
    }
    const detail::Piece got = ahead->next(scan_for(as_text));
    if (got.size == 0 && got.error == 0) return read_without_helper(as_text);
    const std::size_t held = held_of(got.size);
    if (held < got.size) return cut_at_the_end(got, held, as_text);
    block = got.data;
    scanned = got.scanned;
    found = got.found;
    return delivered(got);
  }

  // How many of the next `wanted` bytes of the file are there now.
  std::size_t held_of(std::size_t wanted) const {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return wanted;
    const auto now = static_cast<std::uint64_t>(st.st_size);
    if (now >= consumed + wanted) return wanted;
    return now > consumed ? static_cast<std::size_t>(now - consumed) : 0;
  }

  std::size_t cut_at_the_end(const detail::Piece& got, std::size_t held, bool as_text) {
    std::memcpy(raw.data(), got.data, held);
    ahead.reset();
    if (::lseek(fd, static_cast<off_t>(consumed + held), SEEK_SET) < 0) {
      error = Status::posix(Action::read, path, errno);
      return 0;
    }
    if (held == 0) return read_block(as_text);
    block = raw.data();
    scanned = detail::Scan::none;
    return held;
  }

  std::size_t read_without_helper(bool as_text) {
    ahead.reset();
    return read_block(as_text);
  }

  std::size_t delivered(const detail::Piece& got) {
    if (got.error != 0) error = Status::posix(Action::read, path, got.error);
    return got.size;
  }

  // The text of the first `got` bytes of raw; notes a Ctrl-Z in ended. Only
  // a block with a carriage return is copied; the rest are delivered from
  // where they were read.
  std::string_view text_of_block(std::size_t got) {
    const std::span<const char> bytes(block, got);
    const std::size_t control =
        scanned == detail::Scan::controls ? found : find_text_control(bytes);
    if (control == got) return {block, got};
    if (bytes[control] == kCtrlZ) {
      end();
      return {block, control};
    }
    std::memcpy(text.data(), block, control);
    const TextCopy copy = copy_text(bytes.subspan(control), text.data() + control);
    if (copy.ctrl_z) end();
    return {text.data(), control + copy.length};
  }
};

// Non-blocking for good: opening a FIFO does not wait for its writer, and
// a read that would wait, for the writer or for its bytes, does so in poll
// (files/waiting.h).
std::optional<TextReader> TextReader::open(const std::string& path, Status* why, Accept accept,
                                           Ahead ahead) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (why != nullptr) *why = Status::posix(Action::open, path, errno);
    return std::nullopt;
  }
  return from_descriptor(fd, path, why, accept, ahead);
}

// Another's descriptor may share its offset with another process, which
// would see it moved past what was read: it is read without a helper.
std::optional<TextReader> TextReader::adopt(int fd, const std::string& path, Status* why,
                                            Accept accept) {
  return from_descriptor(fd, path, why, accept, Ahead::never);
}

std::optional<TextReader> TextReader::from_descriptor(int fd, const std::string& path, Status* why,
                                                      Accept accept, Ahead ahead) {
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
  state->fifo = S_ISFIFO(st.st_mode);
  if (S_ISREG(st.st_mode)) {
    state->size = static_cast<std::uint64_t>(st.st_size);
    // Read-ahead matters only to a file of more than one block.
    if (state->size > kBlockSize) platform::advise_sequential(fd);
    state->ahead_wanted = ahead == Ahead::when_large && state->size > kBlockSize;
  }
  if (why != nullptr) *why = Status::ok();
  return TextReader(std::move(state));
}

TextReader TextReader::over_bytes(std::string bytes, Ahead ahead) {
  return over_failing_bytes(std::move(bytes), std::string::npos, 0, ahead);
}

TextReader TextReader::over_failing_bytes(std::string bytes, std::size_t fails_at, int error,
                                          Ahead ahead) {
  auto state = std::make_unique<State>();
  state->size = bytes.size();
  state->path = "the bytes";
  state->memory = std::move(bytes);
  state->memory_fails_at = fails_at;
  state->memory_error = error;
  state->ahead_wanted = ahead == Ahead::when_large && state->size > kBlockSize;
  return TextReader(std::move(state));
}

// The buffers are no larger than a read: a fuzzer's input of a few bytes
// is not to cost two blocks.
TextReader TextReader::over_bytes_in_reads(std::string bytes, std::size_t read_size) {
  TextReader reader = over_bytes(std::move(bytes), Ahead::never);
  State& state = *reader.state_;
  state.memory_read_size = std::clamp<std::size_t>(read_size, 1, kBlockSize);
  state.raw = Block(state.memory_read_size);
  state.text = Block(state.memory_read_size);
  return reader;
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
    std::size_t got = s.read_block(true);
    if (got == 0) {
      s.ended = true;
      break;
    }
    s.block_size = got;
    s.block_file_start = s.consumed;
    s.block_text_start = s.text_given;
    s.consumed += got;
    const std::string_view text = s.text_of_block(got);
    s.text_given += text.size();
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

std::size_t TextReader::read_some(std::span<char> out) {
  if (cur_ == end_ && !refill()) return 0;
  const std::size_t n = std::min(out.size(), static_cast<std::size_t>(end_ - cur_));
  std::memcpy(out.data(), cur_, n);
  cur_ += n;
  return n;
}

std::uint64_t TextReader::file_offset_of(std::uint64_t text_offset) const {
  if (!state_ || state_->block == nullptr || text_offset < state_->block_text_start) {
    return text_offset;
  }
  const State& s = *state_;
  const std::uint64_t in_block = text_offset - s.block_text_start;
  if (in_block >= s.block_size) return text_offset;
  return s.block_file_start +
         raw_position_of({s.block, s.block_size}, static_cast<std::size_t>(in_block));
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
  if (!state_) return {};
  State& s = *state_;
  s.raw_change = kNotLooked;
  if (cur_ != end_) return read_block();
  if (s.ended) return {};
  const std::size_t got = s.read_block(false);
  if (got == 0) {
    s.ended = true;
    return {};
  }
  s.consumed += got;
  if (s.scanned == detail::Scan::changes) s.raw_change = s.found;
  return {s.block, got};
}

void TextReader::look_for_text_changes() {
  if (state_) state_->raw_scan = detail::Scan::changes;
}

std::size_t TextReader::raw_text_change() const { return state_ ? state_->raw_change : kNotLooked; }

// The helper is only told to stop: the block just read stays valid.
void TextReader::end_text() {
  if (state_) state_->end();
  cur_ = end_ = nullptr;
}

int TextReader::range_descriptor() const {
  if (!state_ || cur_ != end_) return -1;
  const State& s = *state_;
  return s.fd >= 0 && s.ahead_wanted && s.consumed == 0 && !s.ended ? s.fd : -1;
}

bool TextReader::took_range(std::uint64_t through, int error) {
  State& s = *state_;
  s.ahead_wanted = false;
  s.consumed = through;
  if (detail::ending_noted()) {
    s.note_abandoned();
    return false;
  }
  if (error != 0) s.error = Status::posix(Action::read, s.path, error);
  return error == 0;
}

// The helper reads from where the descriptor stands.
void TextReader::read_on_from(std::uint64_t offset) {
  State& s = *state_;
  s.ahead_wanted = true;
  s.consumed = offset;
  if (::lseek(s.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    s.error = Status::posix(Action::read, s.path, errno);
    s.ended = true;
  }
}

bool TextReader::failed() const { return state_ && !state_->error.is_ok(); }

const Status& TextReader::error() const {
  static const Status kNone = Status::ok();
  return state_ ? state_->error : kNone;
}

std::uint64_t TextReader::bytes_consumed() const { return state_ ? state_->consumed : 0; }

std::uint64_t TextReader::file_size() const { return state_ ? state_->size : 0; }

}  // namespace belz::files
