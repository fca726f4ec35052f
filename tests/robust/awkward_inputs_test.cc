// Inputs that are not plain files, and files that change under the reader:
// each gets a defined answer, at once, and no file is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/cipher.h"
#include "engine/large_stream.h"
#include "engine/run_plan.h"
#include "files/files.h"
#include "support/scripted.h"
#include "support/test_support.h"

namespace belz::testing {
namespace {

bool shows(const Session& session, std::string_view text) {
  return session.text().find(text) != std::string::npos;
}

// A FIFO that holds a text and has no writer left: a reader that opens it
// takes the text, then meets its end. The FIFO is kept alive by a reader of
// the test's own that never reads.
class FilledFifo {
 public:
  FilledFifo(const std::string& path, std::string_view text) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    keeper_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_GE(writer, 0);
    EXPECT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(writer);
  }
  ~FilledFifo() { ::close(keeper_); }
  FilledFifo(const FilledFifo&) = delete;
  FilledFifo& operator=(const FilledFifo&) = delete;

 private:
  int keeper_ = -1;
};

class AwkwardInput : public ::testing::Test {
 protected:
  // Runs E or D from the input to dir/out with the key "@", which turns
  // "a" into "!" and back, to its end.
  void run(bool encrypting, const std::string& input) {
    Session fresh;
    fresh.keys.type(typed({input, "1", "@", dir_ / "out"}));
    (encrypting ? cipher::encrypt : cipher::decrypt)(fresh.console, fresh.state);
    EXPECT_EQ(fresh.keys.keys_left(), 0u) << fresh.text();
    EXPECT_TRUE(shows(fresh, "Save as File Name:")) << fresh.text();
  }

  TempDir dir_;
};

TEST_F(AwkwardInput, AFolderCannotBeOpened) {
  for (bool encrypting : {true, false}) {
    Session fresh;
    fresh.keys.type(typed({dir_.path().string()})).type("k");
    (encrypting ? cipher::encrypt : cipher::decrypt)(fresh.console, fresh.state);
    EXPECT_TRUE(shows(fresh, "Error opening file...")) << fresh.text();
    EXPECT_FALSE(shows(fresh, "Enter the number of keys")) << fresh.text();
    EXPECT_EQ(fresh.keys.keys_left(), 0u);
    EXPECT_TRUE(dir_.names().empty());
  }
}

TEST_F(AwkwardInput, DevNullIsAnEmptyTextAndAnEmptyEncryptedFile) {
  for (bool encrypting : {true, false}) {
    run(encrypting, "/dev/null");
    EXPECT_EQ(read_bytes(dir_ / "out"), "");
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"out"});
    std::filesystem::remove(dir_ / "out");
  }
}

TEST_F(AwkwardInput, AnEndlessDeviceIsRefusedOnceTheBufferIsFull) {
  const struct {
    bool encrypting;
    const char* message;
  } cases[] = {
      {true, "WARNING!  Your file had more than 24000 characters!"},
      {false, "Not a BELZANTHOR!! encrypted file!"},
  };
  for (const auto& c : cases) {
    Session fresh;
    fresh.keys.type(typed({"/dev/zero"})).type("k");
    (c.encrypting ? cipher::encrypt : cipher::decrypt)(fresh.console, fresh.state);
    EXPECT_TRUE(shows(fresh, c.message)) << fresh.text();
    EXPECT_FALSE(shows(fresh, "Enter the number of keys")) << fresh.text();
    EXPECT_EQ(fresh.keys.keys_left(), 0u);
  }
}

TEST_F(AwkwardInput, AFifoDeliversItsTextToEncryptionAndDecryption) {
  {
    FilledFifo fifo(dir_ / "text", "aa\r\na");
    run(true, dir_ / "text");
  }
  EXPECT_EQ(read_bytes(dir_ / "out"), "!0!0J0!0");
  {
    FilledFifo fifo(dir_ / "pairs", "!0!0J0!0");
    run(false, dir_ / "pairs");
  }
  EXPECT_EQ(read_bytes(dir_ / "out"), "aa\r\na");
}

// Large File Decryption reads its input twice, once to check every marker
// before the keys and once to decrypt: a FIFO would give its text to the
// check and nothing to the decryption, so it is refused before the keys.
TEST_F(AwkwardInput, LargeFileDecryptionRefusesAFifo) {
  FilledFifo fifo(dir_ / "pairs", "!0!0J0!0");
  Session session;
  session.keys.type(typed({dir_ / "pairs"})).type("k");
  cipher::decrypt_large(session.console, session.state);
  EXPECT_TRUE(shows(session, "Error opening file...")) << session.text();
  EXPECT_FALSE(shows(session, "Enter the number of keys")) << session.text();
  EXPECT_EQ(session.keys.keys_left(), 0u);
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"pairs"});
}

// The same refusal without the dialogue, where the benchmark runs it.
TEST_F(AwkwardInput, LargeFileDecryptionWithoutTheConsoleRefusesAFifo) {
  FilledFifo fifo(dir_ / "pairs", "!0!0J0!0");
  engine::NoProgress progress;
  EXPECT_EQ(engine::decrypt_large_file(dir_ / "pairs", dir_ / "out", '@', progress).outcome,
            engine::StreamOutcome::open_failed);
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"pairs"});
}

// --- Files that change while they are read --------------------------------

constexpr std::size_t kBlock = 64 * 1024;  // the reader's block

std::string rest_of(files::TextReader& reader) {
  std::string text;
  unsigned char c = 0;
  while (reader.next(c)) text.push_back(static_cast<char>(c));
  return text;
}

TEST(ChangingFile, ShrinkingWhileReadEndsTheTextWhereTheFileNowEnds) {
  TempDir dir;
  const std::string text(3 * kBlock, 'a');
  write_bytes(dir / "f", text);
  std::optional<files::TextReader> reader = files::TextReader::open(dir / "f");
  ASSERT_TRUE(reader);
  unsigned char first = 0;
  ASSERT_TRUE(reader->next(first));
  ASSERT_EQ(::truncate((dir / "f").c_str(), 10), 0);
  // What was read stays, nothing more comes, and that is no read error.
  EXPECT_EQ(rest_of(*reader).size(), kBlock - 1);
  EXPECT_FALSE(reader->failed());
}

TEST(ChangingFile, GrowingWhileReadDeliversWhatWasAdded) {
  TempDir dir;
  write_bytes(dir / "f", std::string(kBlock, 'a'));
  std::optional<files::TextReader> reader = files::TextReader::open(dir / "f");
  ASSERT_TRUE(reader);
  unsigned char first = 0;
  ASSERT_TRUE(reader->next(first));
  write_bytes(dir / "f", std::string(kBlock, 'b') + "more\r\n");  // same file, rewritten
  EXPECT_EQ(rest_of(*reader), std::string(kBlock - 1, 'a') + "more\n");
  EXPECT_FALSE(reader->failed());
}

TEST(ChangingFile, AFileRemovedWhileReadIsReadWhole) {
  TempDir dir;
  const std::string text = std::string(2 * kBlock, 'a') + "end";
  write_bytes(dir / "f", text);
  std::optional<files::TextReader> reader = files::TextReader::open(dir / "f");
  ASSERT_TRUE(reader);
  std::filesystem::remove(dir / "f");
  EXPECT_EQ(rest_of(*reader), text);
  EXPECT_FALSE(reader->failed());
}

// Runs an action when the script has handed out a given number of codes:
// the moment to change a file under a command that waits for a key.
class HookedKeys final : public console::ScriptedBackend {
 public:
  HookedKeys(std::size_t after, std::function<void()> action)
      : after_(after), action_(std::move(action)) {}
  unsigned char read_code() override {
    if (read_++ == after_) action_();
    return ScriptedBackend::read_code();
  }

 private:
  std::size_t after_;
  std::function<void()> action_;
  std::size_t read_ = 0;
};

// Large File Decryption between its check and its decryption: the file is
// changed or removed while the keys are asked.
TEST(ChangingFile, ALargeDecryptionNoticesAFileChangedAfterItsCheck) {
  std::string valid;  // four of the reader's blocks
  for (int n = 0; n < 100000; ++n) valid += "!0";
  const struct {
    const char* change;
    std::function<void(const std::string&)> act;
    const char* message;
    bool asks_output;
  } cases[] = {
      {"a bad marker at the end",
       [](const std::string& path) {
         std::string bytes = read_bytes(path);
         bytes.back() = 'x';
         write_bytes(path, bytes);
       },
       "Not a BELZANTHOR!! encrypted file!", true},
      {"removed", [](const std::string& path) { std::filesystem::remove(path); },
       "Error opening file...", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_bytes(dir / "in", valid);
    write_bytes(dir / "out", "the old file");
    const std::string keys =
        typed({dir / "in", "1", "@"}) + (c.asks_output ? typed({dir / "out"}) : "") + "k";
    // Change the file as the first key of the key dialogue is read.
    const std::size_t first_key = (dir / "in").size() + 1 + 2;
    HookedKeys script(first_key, [&] { c.act(dir / "in"); });
    script.type(keys);
    console::Console console(script);
    state::SharedState state;
    cipher::decrypt_large(console, state);
    const std::string screen = [&] {
      std::string text;
      for (int row = 1; row <= console::kRows; ++row)
        text += script.shown().row_trimmed(row) + "\n";
      return text;
    }();
    EXPECT_NE(screen.find(c.message), std::string::npos) << c.change << "\n" << screen;
    EXPECT_EQ(script.keys_left(), 0u) << c.change;
    EXPECT_EQ(read_bytes(dir / "out"), "the old file") << c.change;
    std::vector<std::string> names = dir.names();
    std::erase(names, "in");
    EXPECT_EQ(names, std::vector<std::string>{"out"}) << c.change;
  }
}

// Changes the input at the first block of a run.
class ChangeAtFirstBlock final : public engine::StreamProgress {
 public:
  explicit ChangeAtFirstBlock(std::function<void()> action) : action_(std::move(action)) {}
  bool advance(std::uint64_t, std::uint64_t) override {
    if (!changed_) action_();
    changed_ = true;
    return true;
  }

 private:
  std::function<void()> action_;
  bool changed_ = false;
};

// A large run reads on from where it is: a file cut short ends the text
// there, and a file removed is read to its end by encryption and cannot be
// opened again for decryption after its check. What is written is whole and
// committed, and nothing else is left.
TEST(ChangingFile, ALargeRunOverAFileThatShrinksOrGoesAwayWritesWhatItRead) {
  std::string pairs;
  for (std::size_t n = 0; n < 2 * kBlock; ++n) pairs += "!0";
  const std::string text(pairs.size() / 2, 'a');
  const struct {
    bool encrypting;
    bool removed;
    engine::StreamOutcome outcome;
  } cases[] = {
      {true, false, engine::StreamOutcome::done},
      {true, true, engine::StreamOutcome::done},
      {false, false, engine::StreamOutcome::done},
      {false, true, engine::StreamOutcome::open_failed},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_bytes(dir / "in", c.encrypting ? text : pairs);
    const std::string in = dir / "in";
    ChangeAtFirstBlock progress([&] {
      if (c.removed) {
        std::filesystem::remove(in);
      } else {
        ASSERT_EQ(::truncate(in.c_str(), 10), 0);
      }
    });
    const engine::StreamResult result =
        c.encrypting ? engine::encrypt_large_file(in, dir / "out", '@', progress)
                     : engine::decrypt_large_file(in, dir / "out", '@', progress);
    const std::string scope =
        std::string(c.encrypting ? "F" : "G") + (c.removed ? " removed" : " cut");
    ASSERT_EQ(result.outcome, c.outcome) << scope;
    std::vector<std::string> names = dir.names();
    std::erase(names, "in");
    if (c.outcome != engine::StreamOutcome::done) {
      EXPECT_TRUE(names.empty()) << scope;
      continue;
    }
    EXPECT_EQ(names, std::vector<std::string>{"out"}) << scope;
    const std::string out = read_bytes(dir / "out");
    if (c.removed) {
      EXPECT_EQ(result.characters, text.size()) << scope;
    }
    EXPECT_LE(result.characters, text.size()) << scope;
    const auto characters = static_cast<std::size_t>(result.characters);
    const std::string expected =
        c.encrypting ? pairs.substr(0, 2 * characters) : text.substr(0, characters);
    EXPECT_EQ(out.size(), expected.size()) << scope;
    EXPECT_TRUE(out == expected) << scope;
  }
}

}  // namespace
}  // namespace belz::testing
