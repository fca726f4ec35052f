// F and G: the dialogue of E and D around the streaming jobs, with a
// progress display paced by the console's clock.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/cipher.h"
#include "cipher/key_entry.h"
#include "dialogue/dialogue.h"
#include "engine/large_stream.h"
#include "engine/range_jobs.h"
#include "engine/run_plan.h"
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

constexpr std::string_view kCancelled = "\nCancelled: nothing written.\n";
// Before the end line of a text that a Ctrl-Z ended with more of the file
// after it, as DOS text ends there.
constexpr std::string_view kStoppedAtCtrlZ = "Stopped at a Ctrl-Z: ";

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
class ProgressDisplay final : public engine::StreamProgress {
 public:
  ProgressDisplay(console::Console& console, std::string_view label)
      : console_(console), label_(label) {}

  // The moment is counted from the first block: a display made before a
  // check of the whole file waits for its own run.
  bool advance(std::uint64_t done, std::uint64_t total) override {
    if (!last_) last_ = console_.now_ms();
    const std::int64_t now = console_.now_ms();
    const bool at_once = row_ == 0 && total >= kShowAtOnce;
    if (!at_once && now - *last_ < kRedrawMs) return true;
    last_ = now;
    draw(done, total);
    // Only Esc counts; the other keys are dropped so that they do not
    // answer the question after the run.
    return !console_.escape_waiting();
  }

  // Esc leaves a wait for a FIFO or a device, as it cancels a run.
  files::GiveUp give_up() override { return dialogue::esc_gives_up(console_); }
  files::WriteOptions save_options() override { return dialogue::save_options(console_); }

  // Says so while the output reaches the disk, when the bar is up: the
  // last of a large save may take a moment after the bar is full.
  void saving(std::uint64_t done, std::uint64_t total) override {
    if (row_ == 0) return;
    draw(done, total);
    console_.write("\nSaving...");
    console_.key_waiting();  // shows the screen; keys are left for later
  }

  // Shows the run's last figures, when the bar is up, and moves below it.
  // A text that a Ctrl-Z ended early fills the bar up to that Ctrl-Z:
  // the run is over, not stopped part way.
  void ended(const engine::StreamResult& result) override {
    if (row_ == 0) return;
    if (result.ctrl_z_at) {
      draw(*result.ctrl_z_at, *result.ctrl_z_at);
    } else {
      draw(result.bytes_read, result.input_size);
    }
    console_.write("\n");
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

  console::Console& console_;
  std::string label_;
  std::optional<std::int64_t> last_;
  int row_ = 0;  // the bar's row once it is shown
};

// As much of the start of a text as fills the rows of View Output.
std::string screenful(std::string text) {
  text.resize(console::screenful_length(text, kShownRows));
  return text;
}

// Tells how a run ended; a finished run gives the end line.
void report_run(console::Console& console, const engine::StreamResult& result,
                std::string_view verb) {
  switch (result.outcome) {
    case engine::StreamOutcome::done:
      dialogue::hit_any_key(
          console, "\n" + std::string(result.ctrl_z_at ? kStoppedAtCtrlZ : "") +
                       std::to_string(result.characters) + " characters " + std::string(verb) +
                       ", " + std::to_string(result.bytes_written) + " bytes written.\n");
      break;
    case engine::StreamOutcome::cancelled:
      dialogue::hit_any_key(console, kCancelled);
      break;
    case engine::StreamOutcome::open_failed:
    case engine::StreamOutcome::read_failed:
    case engine::StreamOutcome::refused:  // F and G give their jobs no stage
      dialogue::report_open_error(console);
      break;
    case engine::StreamOutcome::write_failed:
      dialogue::report_write_error(console);
      break;
    case engine::StreamOutcome::not_encrypted:
      dialogue::refuse_not_encrypted(console);
      break;
  }
}

// Carries out the plan and says how it went. On every way out but success
// the writer has gone before the message, taking its temporary file with
// it.
void run_and_report(console::Console& console, engine::RunPlan& plan, std::string_view verb) {
  report_run(console, engine::carry_out(plan), verb);
}

// The combined key of a key dialogue; nullopt once the input has ended.
std::optional<unsigned char> ask_key(console::Console& console) {
  engine::KeyTable table;
  if (!key_dialogue(console, table)) return std::nullopt;
  const unsigned char key = engine::combined_key(table);
  engine::forget_keys(table);
  return key;
}

// Draws a check of a file's start only when the start is the whole file:
// a bar stopped at a fraction of a larger file would look like a check cut
// short, and its start is checked in a moment.
class StartProgress final : public engine::StreamProgress {
 public:
  StartProgress(ProgressDisplay& display, std::uint64_t length)
      : display_(display), length_(length) {}
  bool advance(std::uint64_t done, std::uint64_t total) override {
    return total > length_ || display_.advance(done, total);
  }
  void ended(const engine::StreamResult& result) override { display_.ended(result); }

 private:
  ProgressDisplay& display_;
  std::uint64_t length_;
};

// Checks the markers of the start of the encrypted file. True when it may
// be decrypted; otherwise the user has been told.
bool check_start(console::Console& console, const std::string& from) {
  ProgressDisplay display(console, "Checking");
  StartProgress progress(display, engine::kCheckedFirst);
  const engine::RunResult result =
      engine::check_encrypted_file(from, progress, engine::kCheckedFirst);
  if (result.outcome == engine::StreamOutcome::done) return true;
  report_run(console, result, "checked");
  return false;
}

// Takes the first block, shows it when View Output is on and asks the
// output name. nullopt when there is none, or when the first block failed,
// which has been told.
std::optional<std::string> show_and_ask(console::Console& console, const state::SharedState& state,
                                        engine::BlockJob& job, std::string_view verb) {
  job.next_block();
  if (job.read_failed() || job.not_encrypted()) {
    report_run(console, {engine::outcome_at_end(job)}, verb);
    return std::nullopt;
  }
  if (state.view_output == 1) console.write(screenful(job.shown()));
  return dialogue::ask_output_name(console);
}

}  // namespace

void encrypt_large(console::Console& console, state::SharedState& state) {
  console.clear_screen();
  state.torment = 1;
  const auto from = dialogue::ask_input_name(console, 2);
  if (!from) return;
  auto reader = dialogue::open_input(console, *from);
  if (!reader) return;
  const auto key = ask_key(console);
  if (!key) return;
  const std::unique_ptr<engine::BlockJob> job = engine::encrypt_job(*reader, *key);
  const auto to = show_and_ask(console, state, *job, "encrypted");
  if (!to) return;
  ProgressDisplay progress(console, "Encrypting");
  engine::RunPlan plan = engine::plan_to_file(*job, *from, *to, progress);
  run_and_report(console, plan, "encrypted");
}

void decrypt_large(console::Console& console, state::SharedState& state) {
  console.clear_screen();
  state.torment = 1;
  const auto from = dialogue::ask_input_name(console, 1);
  if (!from) return;
  if (!check_start(console, *from)) return;
  const auto key = ask_key(console);
  if (!key) return;
  // Opened again: the check has read the start of the first reader.
  auto reader = engine::open_encrypted(*from);
  if (!reader) {
    dialogue::report_open_error(console);
    return;
  }
  const std::unique_ptr<engine::BlockJob> job = engine::decrypt_job(*reader, *key);
  const auto to = show_and_ask(console, state, *job, "restored");
  if (!to) return;
  ProgressDisplay progress(console, "Decrypting");
  ProgressDisplay checking(console, "Checking");
  engine::RunPlan plan = engine::plan_to_file(*job, *from, *to, progress);
  // A device takes the text as it comes: a bad marker found on the way
  // would leave it half written, so there the whole file is checked first.
  plan.check_whole = engine::markers_checked_whole(*from);
  plan.check_progress = &checking;
  run_and_report(console, plan, "restored");
}

}  // namespace belz::cipher
