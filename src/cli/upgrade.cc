#include "cli/upgrade.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/messages.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/recover_doubt.h"
#include "cli/text_forms.h"
#include "engine/large_stream.h"
#include "engine/range_jobs.h"
#include "engine/run_plan.h"
#include "engine/stream.h"
#include "files/reader.h"
#include "files/writer.h"
#include "text/cp437.h"

namespace belz::cli {
namespace {

// A passphrase is kept in one allocation made before the first byte is
// typed, so that no copy of it is left behind by a reallocation.
constexpr std::size_t kMaxPassphrase = 1024;

// The decryption job's text, as UTF-8 when asked, into the age file, whose
// header is made once the output is there to take it.
class AgeStage final : public engine::OutputStage {
 public:
  explicit AgeStage(const UpgradeSettings& settings) : settings_(settings) {}
  ~AgeStage() override { age::wipe(formed_); }
  void lead_to(engine::BlockSink& next) override {
    OutputStage::lead_to(next);
    writer_.emplace(settings_.to, settings_.armored,
                    [this](std::string_view bytes) { return this->next().write(bytes); });
  }
  bool write(std::string_view text) override {
    if (!writer_->ok()) return false;
    if (settings_.text.utf8) {
      formed_.clear();
      text::append_as_utf8(text, formed_);
      text = formed_;
    }
    return writer_->write(text);
  }
  // A header that could not be made leaves the output uncommitted.
  files::Status commit() override {
    if (!writer_->ok()) return files::Status::failure(writer_->error());
    (void)writer_->finish();
    return OutputStage::commit();
  }
  // Why the header could not be made, "" when it was (or no output was).
  std::string header_fault() const { return writer_ && !writer_->ok() ? writer_->error() : ""; }

 private:
  const UpgradeSettings& settings_;
  std::optional<age::FileWriter> writer_;
  std::string formed_;
};

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// --remove-old removes one name: of a file of other links, or a symbolic
// link, the old text would stay under the others, so the file is refused
// unless -f, as gzip refuses such inputs. A device or a FIFO holds no old
// text to remove, and its name is never removed, -f or not.
std::string removal_refusal(const Source& from, const struct stat& input,
                            const UpgradeSettings& settings) {
  if (!settings.remove_old) return "";
  if (!S_ISREG(input.st_mode)) {
    return from.name + ": is not a regular file; not upgraded (--remove-old removes files only)";
  }
  if (settings.force) return "";
  struct stat link {};
  if (::lstat(from.path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    return from.name + ": is a symbolic link; not upgraded (-f removes the link only)";
  }
  if (input.st_nlink > 1) {
    const auto others = input.st_nlink - 1;
    return from.name + ": has " + std::to_string(others) +
           (others == 1 ? " other link" : " other links") +
           "; not upgraded (-f removes this name only)";
  }
  return "";
}

std::string already_there(const Target& to) { return not_overwritten(to.path); }

// A file that took the output's name during the run is told as one there
// before it.
std::string describe_output_failure(const files::Status& status, const Target& to) {
  return found_the_name_taken(status) ? already_there(to) : describe(status);
}

// Why the output may not be written, or "" when it may: the input may not
// be removed as asked, the output is the input, or it is an existing file
// not to be replaced. A device or a FIFO is written to, as
// by the other commands.
std::string output_refusal(const Source& from, const Target& to, const UpgradeSettings& settings,
                           const Io& io) {
  struct stat input {};
  struct stat output {};
  if (::stat(from.path.c_str(), &input) != 0) return "";  // the open tells why
  if (const std::string kept = removal_refusal(from, input, settings); !kept.empty()) return kept;
  if (to.is_standard()) {
    if (::fstat(io.out, &output) == 0 && same_file(input, output)) {
      return from.name + ": is standard output too";
    }
    if (io.out_is_terminal && !settings.armored) {
      return from.name + ": an age file is not for a terminal (use -a, or -o FILE)";
    }
    return "";
  }
  // A descriptor's path (/dev/stdout) is written through, never replaced:
  // what it points to is no existing output to refuse.
  if (const std::optional<int> fd = descriptor_named(to.path)) {
    if (::fstat(*fd, &output) == 0 && same_file(input, output)) {
      return from.name + ": is the output too";
    }
    return "";
  }
  if (::stat(to.path.c_str(), &output) != 0) {
    // A link that leads nowhere is a name taken all the same.
    return replaces_a_file(to.path) && !settings.force ? already_there(to) : "";
  }
  if (same_file(input, output)) return from.name + ": is its own output " + shown_name(to.path);
  if (S_ISREG(output.st_mode) && !settings.force) {
    return already_there(to);
  }
  return "";
}

// A new age file gets its old file's permission bits, as every output of
// the command line does; a descriptor is written in the mode it was opened.
// Without -f the check above holds up to the moment the file is named.
engine::RunOutput age_output(const Target& to, const UpgradeSettings& settings, const Io& io) {
  return output_for(to.path, io.out, {.no_replace = !settings.force});
}

// Only a regular file has been synced by the commit and holds the text
// afterwards: a device (/dev/null) or a pipe does not.
bool is_regular_file(const Target& to) {
  struct stat output {};
  return !to.is_standard() && !names_a_descriptor(to.path) &&
         ::stat(to.path.c_str(), &output) == 0 && S_ISREG(output.st_mode);
}

// Once the output is committed, removes the input when asked and recover
// vouches for its key (or -f).
bool complete(const Source& from, const Target& to, const UpgradeSettings& settings,
              const Doubt& doubt, std::uint64_t characters, std::uint64_t written, Run& run) {
  run.progress.clear();
  const std::string where = to.is_standard() ? "standard output" : shown_name(to.path);
  if (settings.remove_old && !is_regular_file(to)) {
    return run.fail(from.name + ": kept: " + where + " is not a file that keeps the text");
  }
  if (settings.remove_old && !settings.force && !doubt.why.empty()) {
    return run.fail(from.name + ": kept: " + doubt.why + " (" + where +
                    " is complete; -f removes the old file all the same)");
  }
  if (settings.remove_old && ::unlink(from.path.c_str()) != 0) {
    return run.fail(from.name + ": cannot remove: " + std::strerror(errno) + " (" + where +
                    " is complete)");
  }
  run.report.note(from.name + ": " + counted(characters, "character") + " upgraded, " +
                      counted(written, "byte") + " written to " + where +
                      (settings.remove_old ? ", old file removed." : "."),
                  settings.text.quiet);
  return true;
}

}  // namespace

bool upgrade_file(const Source& from, const Target& to, const UpgradeSettings& settings,
                  const Io& io) {
  Run run(io, settings.text.quiet, to);
  if (const std::string refused = output_refusal(from, to, settings, io); !refused.empty()) {
    return run.fail(refused);
  }
  files::Status why = files::Status::ok();
  auto reader = files::TextReader::open(from.path, &why);
  if (!reader) return run.fail(describe(why));
  const std::unique_ptr<engine::BlockJob> job =
      engine::decrypt_job(*reader, settings.text.key,
                          settings.text.lf ? engine::LineEnds::line_feed : engine::LineEnds::dos);
  AgeStage stage(settings);
  LineProgress progress(run.progress);
  engine::RunPlan plan(*job, from.path, age_output(to, settings, io), progress);
  plan.stage = &stage;
  plan.check_whole = engine::markers_checked_whole(from.path);
  Doubt doubt;
  plan.before_output = [&] {
    doubt = doubt_of(ranking_of_file(from.path), settings.text.key);
    // Without --remove-old nothing is lost: a key other than the one
    // recover is sure of is only told of.
    if (!settings.remove_old && doubt.sure_of_another) {
      run.report.error(from.name + ": warning: " + doubt.why);
    }
  };
  const engine::RunResult result = engine::carry_out(plan);
  switch (result.outcome) {
    case engine::StreamOutcome::done:
      return complete(from, to, settings, doubt, result.characters, result.bytes_written, run);
    case engine::StreamOutcome::not_encrypted:
      return run.fail(not_encrypted_at_byte(from.name, result.bad_byte));
    case engine::StreamOutcome::open_failed:
    case engine::StreamOutcome::read_failed:
    case engine::StreamOutcome::refused:
      return run.fail(describe(result.why));
    case engine::StreamOutcome::cancelled:
    case engine::StreamOutcome::write_failed:
      break;
  }
  if (const std::string fault = stage.header_fault(); !fault.empty()) {
    return run.fail(from.name + ": " + fault);
  }
  return run.fail(reader->failed() ? describe(result.why)
                                   : describe_output_failure(result.why, to));
}

namespace {

// One answer, typed blind; nullopt when the input ends or the terminal
// goes.
std::optional<std::string> read_blind(terminal::Prompt& prompt, const char* question) {
  prompt.write(question);
  std::string typed;
  typed.reserve(kMaxPassphrase);
  for (;;) {
    const int code = prompt.read_byte();
    if (code < 0 || (code == 4 && typed.empty())) {
      prompt.write("\n");
      age::wipe(typed);
      return std::nullopt;
    }
    if (code == '\r' || code == '\n') break;
    if (code == 127 || code == 8) {
      // A UTF-8 character goes whole: its continuation bytes, then its lead.
      while (!typed.empty() && (static_cast<unsigned char>(typed.back()) & 0xc0) == 0x80) {
        typed.pop_back();
      }
      if (!typed.empty()) typed.pop_back();
    } else if (code == 21) {
      typed.clear();
    } else if (code >= 32 && typed.size() < kMaxPassphrase) {
      typed.push_back(static_cast<char>(code));
    }
  }
  prompt.write("\n");
  return typed;
}

}  // namespace

std::optional<std::string> ask_passphrase(terminal::Prompt& prompt, std::string* error) {
  std::optional<std::string> first = read_blind(prompt, "Enter passphrase: ");
  if (!first) {
    *error = "no passphrase given";
    return std::nullopt;
  }
  if (first->empty()) {
    *error = "an empty passphrase protects nothing";
    return std::nullopt;
  }
  std::optional<std::string> second = read_blind(prompt, "Confirm passphrase: ");
  const bool same = second && *second == *first;
  if (second) age::wipe(*second);
  if (!same) {
    age::wipe(*first);
    *error = second ? "the passphrases do not match" : "no passphrase given";
    return std::nullopt;
  }
  return first;
}

}  // namespace belz::cli
