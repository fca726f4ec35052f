// One file through encryption, decryption, a check or a recovery; private
// to the command line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/io.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/recover.h"
#include "files/writer.h"

namespace belz::cli {

// Says things on standard error.
class Reporter {
 public:
  explicit Reporter(const Io& io) : io_(io) {}
  // "belzanthor: what"
  void error(const std::string& what) const;
  // A line for the user at a terminal, unless quiet.
  void note(const std::string& line, bool quiet) const;

 private:
  const Io& io_;
};

// Writes text to standard output. False, with the failure reported as one
// line, when it cannot be written (standard output closed, say).
bool print(const Io& io, std::string_view text);

// A run's input: a path, or "-" for standard input.
struct Source {
  std::string path;
  std::string name;  // for messages, shown safely (cli/messages.h)
  bool is_standard() const { return path == "-"; }
};

// A run's output: a path, or "-" for standard output.
struct Target {
  std::string path;
  bool is_standard() const { return path == "-"; }
};

// Whether a run draws its progress line on standard error: when that is a
// terminal, the run is not quiet, and its output is not shown on the
// terminal too.
bool shows_progress(const Io& io, bool quiet, const Target& to);

// The outputs of a run of many files, saved together so that the disk is
// waited for once a batch rather than once a file (git's batched fsync is
// the model): each output is complete and written out when its file's run
// ends; a batch of them is then made durable with one flush of each file
// system they are on (files::FlushGroup), and only then named, in order,
// each file's summary or failure told as it is named. The names of a batch
// reach the disk with the next batch's flush, and those of the last when
// the run finishes.
class SaveBatch {
 public:
  explicit SaveBatch(const Io& io);
  SaveBatch(const SaveBatch&) = delete;
  SaveBatch& operator=(const SaveBatch&) = delete;
  ~SaveBatch();  // finishes

  // How the batch's outputs are to be created.
  files::WriteOptions options() { return {.unsynced_folders = &folders_}; }
  // Takes a complete output of that many bytes and the summary line told
  // once it is committed; commits the batch when it is full. False when a
  // commit failed, which has been told.
  bool hold(std::unique_ptr<Output> out, std::uint64_t bytes, std::string summary, bool quiet);
  // Commits every output held, in order, and tells of each. False when one
  // failed.
  bool commit();
  // Commits what is held and syncs every folder a name was given in, so
  // that the run's names are on the disk. False when a commit failed.
  bool finish();

 private:
  struct Held {
    std::unique_ptr<Output> out;
    std::string summary;
    bool quiet;
  };
  const Io& io_;
  std::size_t batch_files_;
  std::vector<Held> held_;
  std::uint64_t held_bytes_ = 0;
  files::FlushGroup flush_;
  std::set<std::string> folders_;
};

struct RunSettings {
  unsigned char key = 0;
  bool lf = false;
  bool utf8 = false;
  bool quiet = false;
  SaveBatch* batch = nullptr;  // for outputs to files, when given
  bool dos_text = false;       // encrypt: the input taken as F takes it, cut at a Ctrl-Z
  // -f: an output file may replace one of its name. Without it a file that
  // takes the name while the run makes the output is kept, and the output
  // refused.
  bool force = false;
};

// One file's run: its reporter, progress line and the error that ends it.
// The outputs a batch holds are told first, so that the messages of a run
// keep the order of its files.
struct Run {
  Run(const Io& io, bool quiet, const Target& to = Target{""}, SaveBatch* saves = nullptr);
  // Reports the failure; false.
  bool fail(const std::string& what);
  // Hands a held output to the batch, and ends with the summary "NAME: N
  // characters DONE, M bytes written.", which quiet leaves out; line_open:
  // the text on the terminal did not end its last line.
  bool finish(std::unique_ptr<Output> held, const std::string& name, std::uint64_t characters,
              std::string_view done, std::uint64_t written, bool quiet, bool line_open);
  Reporter report;
  Progress progress;
  SaveBatch* batch;
};

// "NAME: not an encrypted file (byte N is not a marker)" for the marker at
// that offset of the file, from 0 (engine::BlockJob::bad_byte).
std::string not_encrypted_at_byte(const std::string& name, std::uint64_t byte);

// Each gives true when the file went through; a failure has been reported.

bool encrypt_file(const Source& from, const Target& to, const RunSettings& settings, const Io& io);
bool decrypt_file(const Source& from, const Target& to, const RunSettings& settings, const Io& io);
// How a check ended: encrypted when the file is (and was listed, unless
// quiet); plain when it is not, or, with skip_plain, is empty or not
// encrypted and was passed over in silence; failed when it could not be
// read; output_lost when its line could not be written, which has been
// reported and ends the run as a lost output ends cat.
enum class Checked { encrypted, plain, failed, output_lost };
Checked check_file(const Source& file, bool quiet, bool skip_plain, const Io& io);
bool recover_file(const Source& file, const Options& options, const Io& io);

// What recover found in one file of several.
struct FoundKey {
  enum class Outcome { found, plain, failed };
  Outcome outcome;
  Candidate best{};    // found: the first of the ranking
  bool clear = false;  // found: it is clearly ahead of the second
};

// The best key of one file. One that cannot be read, or (unless skip_plain)
// is not encrypted or is empty, is reported; with skip_plain such a file is
// plain and said nothing of.
FoundKey find_key(const Source& file, bool skip_plain, const Io& io);

// "NAME: 0x51 key "Q", 143.2 bits ahead", with ", unsure" when the key is
// not clearly ahead.
std::string found_key_line(const std::string& name, const FoundKey& found);

}  // namespace belz::cli
