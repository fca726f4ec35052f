/*
 * Carries the common work of the tests: reading screens, typing keys, handling files and folders,
 * and changing process-wide settings for a while. The classes for folders, the state variable and
 * the size limit save the old value when made and put it back when they go, so nested objects must
 * end in reverse order. StateFolder builds on TempDir and on the program's own record encoding.
 * FifoReader runs a thread, which it stops through a pipe before its bytes are handed out.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "files/save_record.h"

namespace belz::testing {

std::vector<std::string> screen_rows(const console::Screen& screen) {
  std::vector<std::string> result;
  // Screen rows count from 1, so the first string in the result is row 1.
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

std::string numbered_dos_lines(std::size_t at_least) {
  std::string text;
  // Stops at the first whole line that reaches the size, so the text may be longer than asked for;
  // a size of 0 gives an empty text.
  for (int line = 0; text.size() < at_least; ++line) {
    text += "Line " + std::to_string(line) + " of a long text, with \x01 and \xe9 in it.\r\n";
  }
  return text;
}

std::string typed(std::initializer_list<std::string_view> lines) {
  std::string keys;
  // The lines "a" and "b" become "a\rb\r".
  for (std::string_view line : lines) (keys += line) += '\r';
  return keys;
}

void run_until_waiting(const std::function<void()>& command) {
  // Any other exception, such as TerminalClosed, fails the expectation too.
  EXPECT_THROW(command(), console::ScriptExhausted) << "the command ran to its end";
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  getrlimit(RLIMIT_FSIZE, &old_);
  // Ignored before the limit is set, and restored after the limit is lifted, so that no write in
  // between can raise the signal with its default action.
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old_;
  // Only the soft limit changes; the hard one stays, which lets the destructor raise the soft one
  // again without privileges.
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &old_);
  std::signal(SIGXFSZ, old_handler_);
}

std::string encrypted_with_at(std::string_view text) {
  std::string pairs;
  for (char c : text) {
    auto value = static_cast<unsigned char>(static_cast<unsigned char>(c) ^ 0x40);
    // The signed comparison also takes in bytes from 0x80 up, which are negative. "A" (0x41)
    // becomes 0x01, is below 32 and gives "ed"; "a" (0x61) becomes 0x21 and gives "!0".
    const bool flip = static_cast<signed char>(value) < 32;
    pairs += static_cast<char>(flip ? value ^ 0x64 : value);
    pairs += flip ? 'd' : '0';
  }
  return pairs;
}

StateFolder::StateFolder() {
  // Left without a value when the variable is unset, so that the destructor can tell unset from
  // empty.
  if (const char* value = ::getenv("XDG_STATE_HOME")) before_ = value;
  ::setenv("XDG_STATE_HOME", home_.path().c_str(), 1);
}

StateFolder::~StateFolder() {
  if (before_) {
    ::setenv("XDG_STATE_HOME", before_->c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
}

std::string StateFolder::leave_record(const std::string& phase, const std::string& target,
                                      const std::string& backup, bool temporary,
                                      const char* new_bytes) const {
  // The child ends at once and is reaped below, which yields the id of a process that really
  // existed and has gone.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  EXPECT_GT(ended, 0);
  EXPECT_EQ(::waitpid(ended, nullptr, 0), ended);
  files::detail::RecordBody body;
  body.kind = temporary ? files::detail::RecordKind::temporary : files::detail::RecordKind::save;
  body.writer = files::detail::this_process();
  // The other details of the writer stay those of this process; its id alone is replaced.
  body.writer.pid = ended;
  body.uid = ::geteuid();
  body.target = target;
  body.file.path = backup;
  struct stat st {};
  // lstat describes the name itself, even if it is a symbolic link. For a backup that does not
  // exist, the device and inode keep their initial values.
  if (::lstat(backup.c_str(), &st) == 0) {
    body.file.dev = st.st_dev;
    body.file.ino = st.st_ino;
  }
  if (new_bytes != nullptr) {
    // The bytes go through a file because content_sum reads from a descriptor. It lies beside the
    // records folder, not in it, and is removed once summed.
    const std::string noted = records().string() + ".new";
    write_bytes(noted, new_bytes);
    const int fd = ::open(noted.c_str(), O_RDONLY | O_CLOEXEC);
    body.new_contents = {std::strlen(new_bytes),
                         files::detail::content_sum(fd, std::strlen(new_bytes))};
    ::close(fd);
    std::filesystem::remove(noted);
  }
  std::filesystem::create_directories(records());
  ::chmod(records().c_str(), 0700);
  // For process 4321 and the phase "ready" the name is save-4321x.ready.
  const std::string path = records() / ("save-" + std::to_string(ended) + "x." + phase);
  write_bytes(path, files::detail::encode(body));
  return path;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "belz-test-XXXXXX").string();
  // mkdtemp replaces the X characters in the string itself, so the path is taken from it
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken permissions away from the folder; without them its contents could not be
  // removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view name) const { return (path_ / name).string(); }

std::vector<std::string> TempDir::names() const { return names_in(path_); }

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> result;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    result.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order, so sorting makes comparisons repeatable.
  std::sort(result.begin(), result.end());
  return result;
}

InFolder::InFolder(const std::filesystem::path& folder) : before_(std::filesystem::current_path()) {
  std::filesystem::current_path(folder);
}

InFolder::~InFolder() {
  std::error_code ignored;
  // The form with an error code does not throw when the old folder has gone, as a destructor must
  // not.
  std::filesystem::current_path(before_, ignored);
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace belz::testing

namespace belz::testing {

namespace {

// Whether the syscall file of /proc names poll or ppoll.
bool names_poll(const std::string& syscall_file) {
  std::ifstream syscall(syscall_file);
  long number = -1;
  syscall >> number;
  // A thread that is not blocked shows the word "running" in place of a number, so the extraction
  // fails and the answer is false.
  if (!syscall) return false;
#ifdef SYS_poll
  // Some architectures have no poll call of their own, only ppoll.
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

}  // namespace

bool blocked_in_poll(int thread_id) {
  return names_poll("/proc/self/task/" + std::to_string(thread_id) + "/syscall");
}

bool program_blocked_in_poll(int pid) {
  return names_poll("/proc/" + std::to_string(pid) + "/syscall");
}

}  // namespace belz::testing

namespace belz::testing {

FifoReader::FifoReader(const std::filesystem::path& path) {
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
  // O_NONBLOCK lets the open return although no writer is there yet.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(fd_, 0) << path;
  EXPECT_EQ(::pipe2(wake_, O_CLOEXEC), 0);
  reader_ = std::thread([this] { take_all(); });
}

FifoReader::~FifoReader() {
  // The thread has to be joined before its descriptors are closed, and a std::thread still
  // joinable when destroyed would end the process.
  if (reader_.joinable()) taken();
  for (int fd : {fd_, wake_[0], wake_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

// Reads as bytes come until told to stop; a FIFO whose writer has gone
// reads as ended at once, so it is then left until the last look.
void FifoReader::take_all() {
  char block[64 * 1024];
  pollfd ready[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    if (::poll(ready, 2, -1) < 0 && errno != EINTR) break;
    if (ready[1].revents != 0) break;
    if (ready[0].revents == 0) continue;
    const ssize_t got = ::read(fd_, block, sizeof block);
    if (got > 0) bytes_.append(block, static_cast<std::size_t>(got));
    // poll skips a negative descriptor. Without this, a FIFO with no writer would report its
    // hang-up again and again and the loop would spin.
    if (got == 0) ready[0].fd = -1;
  }
  // The wake-up can come while bytes still lie in the FIFO, so it is emptied once more, until a
  // read gives 0 or fails.
  for (ssize_t got; (got = ::read(fd_, block, sizeof block)) > 0;) {
    bytes_.append(block, static_cast<std::size_t>(got));
  }
}

std::string FifoReader::taken() {
  if (reader_.joinable()) {
    EXPECT_EQ(::write(wake_[1], "x", 1), 1);
    // After the join no other thread touches bytes_, so it can be read without a lock. A second
    // call finds nothing to join and gives the same bytes.
    reader_.join();
  }
  return bytes_;
}

}  // namespace belz::testing
