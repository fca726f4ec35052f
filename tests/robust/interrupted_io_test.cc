// A FIFO that never delivers, or never drains, must not keep the program
// from ending: the signals that ask it to end interrupt the wait, and the
// read or write then fails at once instead of waiting on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include "files/files.h"
#include "support/test_support.h"

namespace belz::testing {
namespace {

void note(int) {}

// Interrupts the thread that made it, again and again, until it goes: a
// signal with a handler that does not restart the call, as the terminal
// backend installs for the end signals.
class Interrupter {
 public:
  Interrupter() : target_(::pthread_self()) {
    struct sigaction action {};
    action.sa_handler = note;
    ::sigaction(SIGUSR1, &action, &previous_);
    thread_ = std::thread([this] {
      while (!done_) {
        ::pthread_kill(target_, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~Interrupter() {
    done_ = true;
    thread_.join();
    ::sigaction(SIGUSR1, &previous_, nullptr);
  }
  Interrupter(const Interrupter&) = delete;
  Interrupter& operator=(const Interrupter&) = delete;

 private:
  pthread_t target_;
  struct sigaction previous_ {};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST(InterruptedIo, AReadWaitingOnAFifoFailsWhenASignalComes) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::optional<files::TextReader> reader = files::TextReader::open(fifo);
  ASSERT_TRUE(reader);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // there, and silent
  ASSERT_GE(writer, 0);
  unsigned char c = 0;
  {
    Interrupter interrupter;
    EXPECT_FALSE(reader->next(c));
  }
  EXPECT_TRUE(reader->failed());
  ::close(writer);
}

TEST(InterruptedIo, AWriteWaitingOnAFullFifoFailsWhenASignalComes) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // there, and never reads
  ASSERT_GE(reader, 0);
  std::optional<files::SafeWriter> writer = files::SafeWriter::create(fifo);
  ASSERT_TRUE(writer);
  {
    Interrupter interrupter;
    writer->write(std::string(1 << 20, 'a'));  // far more than a FIFO holds
    EXPECT_FALSE(writer->commit().is_ok());
  }
  ::close(reader);
}

}  // namespace
}  // namespace belz::testing
