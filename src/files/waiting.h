// The blocking calls of the file helpers, each of which also watches the
// ending signal and a GiveUp; private to the files room.
//
// Descriptors of FIFOs and devices are kept non-blocking, so that a call
// never waits inside read or write: it waits in poll, beside the signals'
// wake-up and the GiveUp's descriptor. One the caller gave, whose flags are
// the caller's, is read only once poll finds something there. A regular
// file never waits in poll's sense; its calls only check the ending flag
// first.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "files/give_up.h"

namespace belz::files::detail {

// Why a call stopped before it could do its work.
enum class Stop { none, ending, given_up };

struct Transfer {
  std::size_t done = 0;  // bytes read or written; 0 with error or stop
  int error = 0;         // errno of a failed call
  Stop stop = Stop::none;
};

// True once an ending signal was noted.
bool ending_noted();

// One read of up to size bytes: done 0 with no error and no stop at the end
// of the file. Waits while a FIFO or device has nothing to give.
Transfer read_some(int fd, char* data, std::size_t size, const GiveUp& give_up);

// read_some for a FIFO's first read, which may come before its first
// writer: opened without waiting, such a FIFO reads as ended until one
// comes. Its first end is waited for in poll, which reports the hang-up of
// a FIFO only once a writer has come and gone (at once when one was there
// before the open), so that the input is what the writer gives, as with
// cat's blocking open. Where poll reports the hang-up of a FIFO that never
// had a writer, the end is taken at once, as read_some takes it. The
// GiveUp's writer_awaited is told when the wait for a writer begins.
Transfer read_after_writer(int fd, char* data, std::size_t size, const GiveUp& give_up);

// Writes all size bytes, waiting while a FIFO or device takes no more. On
// failure or stop, done tells how many were written.
Transfer write_all(int fd, const char* data, std::size_t size, const GiveUp& give_up);

// Makes the first `length` bytes of a regular file durable: in pieces, the
// ending flag checked before each, then fsync. error 0 and no stop on
// success.
Transfer sync_watched(int fd, std::uint64_t from, std::uint64_t length);

// Start of the write-back of a range just written, and the wait for an
// earlier range to be on disk, after which its pages leave the cache. Both
// are hints where the system has no such calls (error 0 then).
int start_write_back(int fd, std::uint64_t from, std::uint64_t length);
int finish_write_back(int fd, std::uint64_t from, std::uint64_t length);
// (A length of 0 means "to the end of the file" to the system: never pass it.)

}  // namespace belz::files::detail
