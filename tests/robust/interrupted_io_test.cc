// A signal that does not ask the program to end (a resize, a timer of
// some library) interrupts a wait for a FIFO without ending it: the wait
// goes on, and what the other end gives or takes afterwards is read or
// written whole. Only an ending signal abandons a wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include "files/files.h"
#include "support/test_support.h"

namespace belz::testing {
namespace {

std::atomic<int> interruptions{0};

void count(int) { ++interruptions; }

// Interrupts the calling thread's wait in poll a few times with SIGUSR1,
// with a handler that does not restart the call, then does `then`.
class Interrupter {
 public:
  explicit Interrupter(std::function<void()> then) {
    struct sigaction action {};
    action.sa_handler = count;
    ::sigaction(SIGUSR1, &action, &previous_);
    interruptions = 0;
    thread_ = std::thread([target = ::pthread_self(), waiter = ::gettid(), then] {
      for (int i = 1; i <= 3; ++i) {
        while (!blocked_in_poll(waiter)) std::this_thread::yield();
        ::pthread_kill(target, SIGUSR1);
        while (interruptions < i) std::this_thread::yield();
      }
      while (!blocked_in_poll(waiter)) std::this_thread::yield();
      then();
    });
  }
  ~Interrupter() {
    thread_.join();
    ::sigaction(SIGUSR1, &previous_, nullptr);
  }
  Interrupter(const Interrupter&) = delete;
  Interrupter& operator=(const Interrupter&) = delete;

 private:
  struct sigaction previous_ {};
  std::thread thread_;
};

TEST(InterruptedIo, AReadWaitingOnAFifoWaitsOnThroughASignal) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::optional<files::TextReader> reader = files::TextReader::open(fifo);
  ASSERT_TRUE(reader);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // there, silent for now
  ASSERT_GE(writer, 0);
  {
    Interrupter interrupter([writer] {
      EXPECT_EQ(::write(writer, "late", 4), 4);
      ::close(writer);
    });
    EXPECT_EQ(reader->read_block(), "late");
  }
  EXPECT_EQ(interruptions, 3);
  EXPECT_EQ(reader->read_block(), "");
  EXPECT_FALSE(reader->failed());
}

TEST(InterruptedIo, AWriteWaitingOnAFullFifoWaitsOnThroughASignal) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // there, not reading yet
  ASSERT_GE(reader, 0);
  std::optional<files::SafeWriter> writer = files::SafeWriter::create(fifo);
  ASSERT_TRUE(writer);
  const std::string bytes(1 << 20, 'a');  // far more than a FIFO holds
  std::string received;
  {
    Interrupter interrupter([reader, &received] {
      char block[65536];
      for (;;) {
        pollfd in{reader, POLLIN, 0};
        ::poll(&in, 1, -1);
        const ssize_t got = ::read(reader, block, sizeof block);
        if (got <= 0) break;
        received.append(block, static_cast<std::size_t>(got));
      }
    });
    EXPECT_TRUE(writer->write(bytes));
    EXPECT_TRUE(writer->commit().is_ok());
  }
  EXPECT_EQ(interruptions, 3);
  EXPECT_TRUE(received == bytes) << received.size();
  ::close(reader);
}

}  // namespace
}  // namespace belz::testing
