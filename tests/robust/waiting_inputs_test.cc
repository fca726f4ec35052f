// A FIFO that never delivers, has no writer yet or never drains keeps a
// command waiting only until Esc: E, D and the editor's Open then say they
// could not open the file, F and G that the run was cancelled, and nothing
// is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/cipher.h"
#include "editor/buffer.h"
#include "editor/file_actions.h"
#include "engine/large_stream.h"
#include "engine/run_plan.h"
#include "support/test_support.h"

namespace belz::testing {
namespace {

constexpr std::string_view kEsc = "\x1b";

std::string typed(std::initializer_list<std::string_view> lines) {
  std::string keys;
  for (std::string_view line : lines) (keys += line) += '\r';
  return keys;
}

bool shows(const Session& session, std::string_view text) {
  return session.text().find(text) != std::string::npos;
}

// Whether the test holds a FIFO's other end open.
enum class OtherEnd { held, never_opened };

// A FIFO whose other end the test holds open and never uses: a reader of
// it waits for text that never comes, a writer to it for room it never
// gets once its buffer is full. With the other end never opened, a reader
// waits for its first writer.
class IdleFifo {
 public:
  explicit IdleFifo(const std::string& path, OtherEnd other = OtherEnd::held) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    if (other == OtherEnd::never_opened) return;
    end_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    EXPECT_GE(end_, 0);
  }
  ~IdleFifo() {
    if (end_ >= 0) ::close(end_);
  }
  IdleFifo(const IdleFifo&) = delete;
  IdleFifo& operator=(const IdleFifo&) = delete;

 private:
  int end_ = -1;
};

class EscapeFromAFifo : public ::testing::Test {
 protected:
  // Well under the size that shows the bar at once, and far more than a
  // FIFO holds once encrypted.
  std::string text_file() {
    std::string text;
    while (text.size() < 200000) text += "a line of text\r\n";
    write_bytes(dir_ / "text", text);
    return dir_ / "text";
  }

  TempDir dir_;
  Session session_;  // its time stands still: no bar is drawn, so no key
                     // is taken but by the wait
};

TEST_F(EscapeFromAFifo, LeavesEAndDWithTheOpenError) {
  for (OtherEnd other : {OtherEnd::held, OtherEnd::never_opened}) {
    for (bool encrypting : {true, false}) {
      TempDir dir;
      IdleFifo fifo(dir / "fifo", other);
      Session session;
      session.keys.type(typed({dir / "fifo"})).type(kEsc).type("k");
      (encrypting ? cipher::encrypt : cipher::decrypt)(session.console, session.state);
      EXPECT_TRUE(shows(session, "Error opening file...")) << session.text();
      EXPECT_FALSE(shows(session, "Enter the number of keys")) << session.text();
      // Only a FIFO with no writer yet waits for one.
      EXPECT_EQ(shows(session, "Waiting for a program to write to "),
                other == OtherEnd::never_opened)
          << session.text();
      EXPECT_EQ(session.keys.keys_left(), 0u);
      EXPECT_EQ(dir.names(), std::vector<std::string>{"fifo"});
    }
  }
}

TEST_F(EscapeFromAFifo, LeavesTheEditorsOpenWithTheOpenError) {
  IdleFifo fifo(dir_ / "fifo");
  editor::Editor editor;
  session_.keys.type(typed({dir_ / "fifo"})).type(kEsc).type("k");
  editor::open_file(session_.console, session_.state, editor);
  EXPECT_TRUE(shows(session_, "Error opening file...")) << session_.text();
  EXPECT_EQ(session_.keys.keys_left(), 0u);
}

TEST_F(EscapeFromAFifo, CancelsLargeFileEncryptionWaitingForItsInput) {
  for (OtherEnd other : {OtherEnd::held, OtherEnd::never_opened}) {
    TempDir dir;
    IdleFifo fifo(dir / "fifo", other);
    write_bytes(dir / "out", "earlier");
    Session session;
    session.keys.type(typed({dir / "fifo", "1", "k"})).type(kEsc).type("k");
    cipher::encrypt_large(session.console, session.state);
    EXPECT_TRUE(shows(session, "Cancelled: nothing written.")) << session.text();
    EXPECT_FALSE(shows(session, "Save as File Name:")) << session.text();
    EXPECT_EQ(session.keys.keys_left(), 0u);
    EXPECT_EQ(read_bytes(dir / "out"), "earlier");
  }
}

// Keys other than Esc that come during the wait are dropped, and the wait
// goes on.
TEST_F(EscapeFromAFifo, CancelsLargeFileEncryptionWaitingForItsOutput) {
  const std::string text = text_file();
  IdleFifo fifo(dir_ / "fifo");
  session_.keys.type(typed({text, "1", "k", dir_ / "fifo"})).type("xy").type(kEsc).type("k");
  cipher::encrypt_large(session_.console, session_.state);
  EXPECT_TRUE(shows(session_, "Cancelled: nothing written.")) << session_.text();
  EXPECT_EQ(session_.keys.keys_left(), 0u);
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"fifo", "text"}));
}

TEST_F(EscapeFromAFifo, CancelsLargeFileDecryptionWaitingForItsOutput) {
  engine::NoProgress quiet;
  ASSERT_EQ(engine::encrypt_large_file(text_file(), dir_ / "pairs", 'k', quiet).outcome,
            engine::StreamOutcome::done);
  IdleFifo fifo(dir_ / "fifo");
  session_.keys.type(typed({dir_ / "pairs", "1", "k", dir_ / "fifo"})).type(kEsc).type("k");
  cipher::decrypt_large(session_.console, session_.state);
  EXPECT_TRUE(shows(session_, "Cancelled: nothing written.")) << session_.text();
  EXPECT_EQ(session_.keys.keys_left(), 0u);
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"fifo", "pairs", "text"}));
}

}  // namespace
}  // namespace belz::testing
