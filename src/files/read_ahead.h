// Reading a regular file ahead of its reader, on a helper thread; private
// to the files room.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace belz::files::detail {

// What the helper looks for in each block it reads, while it is ahead of
// its caller: the first carriage return or Ctrl-Z (find_text_control), for
// a caller that reads text; the first byte the text convention would change
// (find_text_change), for one that checks a whole input; or nothing.
enum class Scan : unsigned char { none, controls, changes };

// What one read gave: bytes, or none at the end of the file, or none with
// the errno of a failed read.
struct Piece {
  const char* data = nullptr;
  std::size_t size = 0;
  int error = 0;
  // What the helper looked for in the bytes, and where the first of it
  // stands (size when they hold none); Scan::none when it did not look.
  Scan scanned = Scan::none;
  std::size_t found = 0;
};

// One read of a regular file, which never waits on signals: an
// interrupted read is read again.
Piece read_regular(int fd, char* into, std::size_t size);

// Reads a source from where it stands until a read gives nothing or fails,
// on a thread of its own that keeps a few units read ahead of the caller,
// and hands the caller the bytes in pieces of at most a block, in order:
// the pieces a loop of block-sized reads would have got from a regular
// file, the failed read last. The helper's reads do not wait on signals
// (a regular file's never do), so it runs as every thread of the program
// does, its signals blocked (threads/threads.h), and the caller watches for
// the ending signal itself.
class ReadAhead {
 public:
  // Reads up to `size` bytes into `into`: their count (0 at the end) or an
  // errno. Called on the helper thread only.
  using Source = std::function<Piece(char* into, std::size_t size)>;

  // Starts the helper; nullptr when no thread can be had, for the caller
  // to read as it would without one. scan: as next() takes it.
  static std::unique_ptr<ReadAhead> start(Source read, Scan scan);
  ~ReadAhead();  // stops the helper after the read it is in, and joins it
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next piece, waiting while the helper has none ready; valid until
  // the next call. Once a piece of no bytes came, every call gives it again.
  // scan says what the helper is to look for in what it reads from now on.
  Piece next(Scan scan);
  // No more reads are wanted: the helper ends after the one it is in, and
  // next() then gives what was read and after it nothing.
  void stop();

 private:
  // Gives back what operator new gave on a page boundary.
  struct FreePageAligned {
    void operator()(char* bytes) const;
  };
  struct Unit {
    std::unique_ptr<char[], FreePageAligned> bytes;  // starts on a page
    std::size_t size = 0;
    int error = 0;
    Scan scanned = Scan::none;
    std::vector<std::size_t> found;  // each block's Piece::found
  };

  ReadAhead();
  void read_all();
  // Waits, with the lock held, until the unit of the helper's count `read`
  // may be filled; false when the helper is to stop.
  bool wait_for_room(std::unique_lock<std::mutex>& lock, std::size_t read);
  // Tells a caller waiting for a unit that none will come.
  void end(std::unique_lock<std::mutex>& lock);
  // Fills the unit with the source's next read, making its bytes first.
  Piece read_into(Unit& unit);
  void scan(Unit& unit);
  Piece piece_of(Unit& unit);

  Source read_;
  std::vector<Unit> units_;
  std::mutex mutex_;
  std::condition_variable filled_;  // the helper read a unit
  std::condition_variable freed_;   // the caller gave units back
  std::size_t read_count_ = 0;      // units the helper has read
  std::size_t given_back_ = 0;      // units the caller is done with
  std::size_t wake_at_ = 0;         // given_back_ the waiting helper waits for
  bool helper_waits_ = false;
  bool stopping_ = false;
  std::atomic<Scan> scan_wanted_ = Scan::none;  // a hint, read before each unit
  bool ended_ = false;                          // the helper stopped before the end of the source
  // The caller's own: whether it holds the unit after those given back,
  // and how far into it it has taken.
  bool holding_ = false;
  std::size_t taken_ = 0;
  std::thread helper_;
};

}  // namespace belz::files::detail
