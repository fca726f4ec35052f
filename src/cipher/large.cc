#include "cipher/large.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/cipher.h"
#include "cipher/key_entry.h"
#include "cipher/large_stream.h"
#include "files/files.h"

namespace belz::cipher {

namespace {

// A few redraws a second: often enough to look alive, rarely enough that the
// screen costs nothing beside the disk.
constexpr std::int64_t kRedrawMs = 250;
// An input of this size shows the bar from its first block: it will not be
// over in a moment.
constexpr std::uint64_t kShowAtOnce = 1 << 20;
// View Output shows this many rows of the start, so that they and the save
// prompt below them fit the screen together.
constexpr int kShownRows = 23;
constexpr int kBarCells = 32;
constexpr std::size_t kLineWidth = console::kColumns - 1;
constexpr char kDone = '\xdb';  // full block
constexpr char kToDo = '\xb0';  // light shade

constexpr std::string_view kOpenError = "\nError opening file...\n";
constexpr std::string_view kWriteError = "\nError writing file...\n";
constexpr std::string_view kNotEncrypted = "\n\nNot a BELZANTHOR!! encrypted file!\n";
constexpr std::string_view kCancelled = "\nCancelled: nothing written.\n";

void hit_any_key(console::Console& console, std::string_view message) {
  console.write(message);
  console.write("\nHit any key to continue...");
  console.read_key();
}

void refuse_not_encrypted(console::Console& console) {
  console.write(kNotEncrypted);
  console.write("\nPress a key...");
  console.read_key();
}

// " 42% [bar] 451231744 of 1073741824 bytes", or the bytes alone when the
// size of the input is not known; padded to erase a longer earlier line.
std::string bar_line(std::uint64_t done, std::uint64_t total) {
  std::string line;
  if (total > 0) {
    const std::uint64_t shown = std::min(done, total);
    const std::string percent = std::to_string(shown * 100 / total);
    const auto cells = static_cast<std::size_t>(shown * kBarCells / total);
    line = std::string(4 - percent.size(), ' ') + percent + "% [";
    line += std::string(cells, kDone) + std::string(kBarCells - cells, kToDo) + "] ";
    line += std::to_string(done) + " of " + std::to_string(total) + " bytes";
  } else {
    line = std::to_string(done) + " bytes";
  }
  line.resize(kLineWidth, ' ');
  return line;
}

// Shows how far a run has got, once it has lasted longer than a moment or
// at once for a large input, and watches for Esc while it is shown.
class ProgressDisplay final : public StreamProgress {
 public:
  ProgressDisplay(console::Console& console, Clock& clock, std::string_view label)
      : console_(console), clock_(clock), label_(label), last_(clock.now_ms()) {}

  bool advance(std::uint64_t done, std::uint64_t total) override {
    const std::int64_t now = clock_.now_ms();
    const bool at_once = row_ == 0 && total >= kShowAtOnce;
    if (!at_once && now - last_ < kRedrawMs) return true;
    last_ = now;
    draw(done, total);
    return !escape_pressed();
  }

  // Shows the last figures, when the bar is up, and moves below it.
  void close(std::uint64_t done, std::uint64_t total) {
    if (row_ == 0) return;
    draw(done, total);
    console_.write("\n");
  }

  // Says so while the output reaches the disk, when the bar is up: the
  // last of a large save may take a moment after the bar is full.
  void saving() {
    if (row_ == 0) return;
    console_.write("Saving...\n");
    console_.key_waiting();  // shows the screen; keys are left for later
  }

 private:
  void draw(std::uint64_t done, std::uint64_t total) {
    if (row_ == 0) {
      console_.write("\n" + label_ + "... (Esc cancels)\n");
      row_ = console_.screen().cursor_row();
    }
    console_.place_cursor(1, row_);
    console_.write(bar_line(done, total));
  }

  // Takes every key that waits; only Esc counts, the others are dropped so
  // that they do not answer the question after the run.
  bool escape_pressed() {
    while (console_.key_waiting()) {
      const unsigned char code = console_.read_key();
      if (code == console::kEsc) return true;
      if (code == 0 && console_.key_waiting()) console_.read_key();
    }
    return false;
  }

  console::Console& console_;
  Clock& clock_;
  std::string label_;
  std::int64_t last_;
  int row_ = 0;  // the bar's row once it is shown
};

// Tells how a run ended; a finished run gives the end line.
void report_run(console::Console& console, const StreamResult& result, std::string_view verb) {
  switch (result.outcome) {
    case StreamOutcome::done:
      hit_any_key(console, "\n" + std::to_string(result.characters) + " characters " +
                               std::string(verb) + ", " + std::to_string(result.bytes_written) +
                               " bytes written.\n");
      break;
    case StreamOutcome::cancelled:
      hit_any_key(console, kCancelled);
      break;
    case StreamOutcome::open_failed:
    case StreamOutcome::read_failed:
      hit_any_key(console, kOpenError);
      break;
    case StreamOutcome::write_failed:
      hit_any_key(console, kWriteError);
      break;
    case StreamOutcome::not_encrypted:
      refuse_not_encrypted(console);
      break;
  }
}

// Esc leaves a wait for a FIFO or a device, as it cancels a run.
files::GiveUp escape_gives_up(console::Console& console) {
  return {console.key_fd(), [&console] { return console.escape_typed(); }};
}

// Writes the job's output to a new file of the given name, block by block,
// and says how it went. On every way out but success the writer goes before
// the message, taking its temporary file with it.
void write_and_report(console::Console& console, Clock& clock, BlockJob& job, const std::string& to,
                      std::string_view label, std::string_view verb) {
  StreamResult result{StreamOutcome::write_failed};
  if (auto writer = files::SafeWriter::create(to, {.large = true})) {
    writer->give_up_when(escape_gives_up(console));
    ProgressDisplay progress(console, clock, label);
    result = finish_job(job, &*writer, progress);
    progress.close(job.bytes_read(), job.input_size());
    if (result.outcome == StreamOutcome::done) {
      progress.saving();
      result.outcome = commit_outcome(*writer);
    }
  }
  report_run(console, result, verb);
}

// The name typed at a prompt; nullopt once the input has ended.
std::optional<std::string> ask_name(console::Console& console, std::string_view prompt) {
  console.write(prompt);
  std::string name = console.read_word();
  if (name.empty()) return std::nullopt;
  return name;
}

// The combined key of a key dialogue; nullopt once the input has ended.
std::optional<unsigned char> ask_key(console::Console& console) {
  KeyTable table;
  if (!key_dialogue(console, table)) return std::nullopt;
  const unsigned char key = combined_key(table);
  forget_keys(table);
  return key;
}

std::optional<files::TextReader> open_input(console::Console& console, const std::string& from) {
  auto reader = files::TextReader::open(from);
  if (!reader) hit_any_key(console, kOpenError);
  if (reader) reader->give_up_when(escape_gives_up(console));
  return reader;
}

// Decryption reads its input twice, to check it and then to decrypt it, and
// only a regular file gives the same bytes both times: a FIFO would give them
// all to the check and none to the decryption.
bool can_read_twice(const std::string& from) {
  std::error_code error;
  return std::filesystem::is_regular_file(from, error);
}

// Reads the whole encrypted file once to check every marker, before any key
// is asked. True when it may be decrypted; otherwise the user has been told.
bool check_markers(console::Console& console, Clock& clock, const std::string& from) {
  auto reader = open_input(console, from);
  if (!reader) return false;
  CheckJob job(*reader);
  ProgressDisplay progress(console, clock, "Checking");
  const StreamResult result = finish_job(job, nullptr, progress);
  progress.close(job.bytes_read(), job.input_size());
  if (result.outcome == StreamOutcome::done) return true;
  report_run(console, result, "checked");
  return false;
}

// Takes the first block, shows it when View Output is on, asks the output
// name and writes the rest. A first block that failed is told at once.
void show_save_and_report(console::Console& console, const state::SharedState& state, Clock& clock,
                          BlockJob& job, std::string_view label, std::string_view verb) {
  job.next_block();
  if (job.read_failed() || job.not_encrypted()) {
    report_run(console, {outcome_at_end(job)}, verb);
    return;
  }
  if (state.view_output == 1) console.write(job.shown(kShownRows));
  const auto to = ask_name(console, "\nSave as File Name: ");
  if (!to) return;
  write_and_report(console, clock, job, *to, label, verb);
}

}  // namespace

std::int64_t SteadyClock::now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void encrypt_large(console::Console& console, state::SharedState& state, Clock& clock) {
  console.clear_screen();
  state.torment = 1;
  const auto from = ask_name(console, "\n\nFile Name: ");
  if (!from) return;
  auto reader = open_input(console, *from);
  if (!reader) return;
  const auto key = ask_key(console);
  if (!key) return;
  EncryptJob job(*reader, *key);
  show_save_and_report(console, state, clock, job, "Encrypting", "encrypted");
}

void decrypt_large(console::Console& console, state::SharedState& state, Clock& clock) {
  console.clear_screen();
  state.torment = 1;
  const auto from = ask_name(console, "\nFile Name: ");
  if (!from) return;
  if (!can_read_twice(*from)) {
    hit_any_key(console, kOpenError);
    return;
  }
  if (!check_markers(console, clock, *from)) return;
  const auto key = ask_key(console);
  if (!key) return;
  // Opened again: the check has read the first reader to its end.
  auto reader = open_input(console, *from);
  if (!reader) return;
  DecryptJob job(*reader, *key);
  show_save_and_report(console, state, clock, job, "Decrypting", "restored");
}

void encrypt_large(console::Console& console, state::SharedState& state) {
  SteadyClock clock;
  encrypt_large(console, state, clock);
}

void decrypt_large(console::Console& console, state::SharedState& state) {
  SteadyClock clock;
  decrypt_large(console, state, clock);
}

}  // namespace belz::cipher
