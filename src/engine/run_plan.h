// One run of a streaming job, described once and carried out by one
// function for every face: F and G in the menu, and the command line's
// encrypt, decrypt, check, recover -o and upgrade. A face opens the input,
// makes the job, describes the output and words the outcome; carry_out
// does the rest in one order: the whole input checked first where the
// output would keep what came before a fault, the output made (a new file
// with its input's mode), the job run through the face's stage into it,
// and the output committed, told to the progress while it is synced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/large_stream.h"
#include "files/status.h"
#include "files/writer.h"

namespace belz::engine {

// Where a run's output goes.
struct RunOutput {
  enum class Kind {
    none,        // the run gives no output (a check)
    file,        // a file by name, made by the safe writer and named at commit
    descriptor,  // a descriptor already open (standard output), written straight
    // A descriptor of the program's named by a path (-o /dev/stdout): checked
    // to be the caller's and open for writing, and no terminal, then
    // written through a copy of it, in the mode it was opened with.
    named_descriptor,
  };
  static RunOutput none() { return {}; }
  static RunOutput file(std::string path, files::WriteOptions options = {});
  static RunOutput descriptor(int fd, std::string name);
  static RunOutput named_descriptor(int fd, std::string path);

  // Whether the output keeps what it is given until commit, so that a run
  // that stops part way leaves nothing there: nothing, a file that is
  // regular or not there yet, or the null device. A FIFO, a terminal or
  // another device takes every byte as it comes.
  bool held_back() const;

  Kind kind = Kind::none;
  std::string path;  // a file's; a named descriptor's, for messages
  std::string name;  // a descriptor's, for messages
  int fd = -1;
  // A file's; its new_file_mode is the plan's (new_output_mode of the
  // input) unless set here.
  files::WriteOptions options;
  // What the file's writes may be left for when they wait (Esc).
  files::GiveUp give_up;
};

// Makes the output: a file (which takes new_output_mode of the input unless
// its options give a mode), or a sink over the descriptor. Null, with the
// reason in *why, when it cannot be made; null for Kind::none.
std::unique_ptr<BlockSink> open_output(const RunOutput& output, const std::string& input,
                                       files::Status* why);

// A change made to the job's output on its way to the run's output (the
// command line's forms of the text, the age file), which carry_out leads
// to that output once it is made.
class OutputStage : public BlockSink {
 public:
  // Told once the output is made, before the job's first block.
  virtual void lead_to(BlockSink& next) { next_ = &next; }
  bool abandoned() const override { return next_->abandoned(); }
  files::Status commit() override { return next_->commit(); }

 protected:
  BlockSink& next() { return *next_; }

 private:
  BlockSink* next_ = nullptr;
};

// How a run ended: the job's counts, and what the face words.
struct RunResult : StreamResult {
  // What the system said of a failure to open, read, write or commit.
  files::Status why = files::Status::ok();
  // not_encrypted: the offset of the first bad marker (BlockJob::bad_byte).
  std::uint64_t bad_byte = 0;
  // RunPlan::hold: the complete output, not yet committed.
  std::unique_ptr<BlockSink> held;
};

struct RunPlan {
  RunPlan(BlockJob& the_job, std::string path, RunOutput to, StreamProgress& told)
      : job(the_job), input(std::move(path)), output(std::move(to)), progress(told) {}

  // The job over the input; it may have taken its first block already.
  BlockJob& job;
  // The path the job reads, "" for standard input: a new output file
  // takes its mode (new_output_mode), and only a regular file is checked
  // whole first.
  std::string input;
  RunOutput output;
  StreamProgress& progress;
  // Reads the whole input once more, writing nothing, and tells what would
  // stop the run part way (done when nothing). carry_out runs it before the
  // output is made where checks_whole_first says so; unset when nothing
  // but a failure to read could stop the run.
  std::function<RunResult(StreamProgress&)> check_whole;
  // The progress of that check; `progress` unless given.
  StreamProgress* check_progress = nullptr;
  // Told once the check (if any) has passed, before the output is made.
  std::function<void()> before_output;
  OutputStage* stage = nullptr;
  // A complete output is handed back in RunResult::held rather than
  // committed, for a batch of them to be committed together; only for a
  // stage with nothing left to give at commit.
  bool hold = false;
};

// Carries the plan out. done when the run went through and its output is
// committed (or held); on every other outcome nothing is committed, an
// output file is not named and an earlier file of its name is untouched:
// cancelled (the progress said so, or a wait was abandoned), open_failed
// and read_failed (the input), write_failed (the output could not be made,
// written or committed), not_encrypted, refused (by the job's input stage
// or the check). The progress is told `ended` once the run is over (and a
// check of markers_checked_whole once it is).
RunResult carry_out(RunPlan& plan);

// The permission bits a new output takes from its input, as gzip gives
// them, so that a decrypted secret is no more readable than its source:
// a regular file's rwx bits. nullopt (the umask's then) for anything else.
std::optional<unsigned> new_output_mode(const std::string& input);

// Whether an encrypted file is checked whole before its output is made:
// an output that takes the text as it comes would be left half written by
// a bad marker found on the way, so where the output is not held back a
// regular file, which alone can be read twice, is read once for the check
// and again for the run. Any other input (standard input, a FIFO) can only
// be checked as it goes. input: the path read, or "" for standard input.
bool checks_whole_first(const std::string& input, bool output_held_back);

// RunOutput::held_back of a path, and of a descriptor already open.
bool output_held_back(const std::string& to);
bool descriptor_held_back(int fd);

// Opens an encrypted file for decryption, which may read it more than once
// (the start before the keys, the whole before an output that cannot be
// held back): only a regular file gives the same bytes each time. nullopt,
// with the reason in *why when given, when it cannot be opened or is not a
// regular file.
std::optional<files::TextReader> open_encrypted(const std::string& from,
                                                files::Status* why = nullptr);

// Reads the encrypted file, or its first `length` bytes (to the end of the
// block that reaches them), and checks their markers, writing nothing.
// open_failed, with the reason, when open_encrypted fails.
RunResult check_encrypted_file(const std::string& from, StreamProgress& progress,
                               std::uint64_t length = UINT64_MAX);

// The check of decryption's plans: every marker of the encrypted file, read
// again by name.
std::function<RunResult(StreamProgress&)> markers_checked_whole(const std::string& from);

// F and G's plan: the job's output into a new file by name, which takes
// the progress's save options and its GiveUp. Decryption adds the check of
// markers_checked_whole.
RunPlan plan_to_file(BlockJob& job, const std::string& from, const std::string& to,
                     StreamProgress& progress);

// F and G's plans without their dialogue, from one path to a new file of
// another, with the combined key. Decryption checks the markers of the
// start before it makes the output, then decrypts and checks in one pass,
// or checks the whole first when the output cannot be held back.
RunResult encrypt_large_file(const std::string& from, const std::string& to, unsigned char key,
                             StreamProgress& progress);
RunResult decrypt_large_file(const std::string& from, const std::string& to, unsigned char key,
                             StreamProgress& progress);

}  // namespace belz::engine
