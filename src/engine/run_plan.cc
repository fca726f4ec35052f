/*
 * Drives a streaming job from its first block to a committed output. carry_out is the entry: it
 * may run a checking pass, opens the sink the plan describes, then hands both to run_into, where
 * finish_job pulls blocks from the job and pushes them down a chain of sinks. That chain is the
 * plan's stage if there is one, then a byte counter, then a safe file writer or a plain
 * descriptor. Commit comes only after the job has ended as done, and travels down the same chain.
 * The rest decides whether a partial output could be seen, and builds plans for checking,
 * encrypting and decrypting by path.
 */
#include "engine/run_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "engine/range_jobs.h"
#include "files/plain_writer.h"

namespace belz::engine {
namespace {

class FileSink final : public BlockSink {
 public:
  explicit FileSink(files::SafeWriter writer) : writer_(std::move(writer)) {}
  bool write(std::string_view bytes) override { return writer_.write(bytes); }
  bool abandoned() const override { return writer_.abandoned(); }
  files::Status commit() override { return writer_.commit(); }
  bool ready_for(files::FlushGroup& group) override { return writer_.ready_for(group); }

 private:
  files::SafeWriter writer_;
};

// Written straight; a copy of a descriptor of the program's is closed with
// the output, standard output itself stays open.
class DescriptorSink final : public BlockSink {
 public:
  DescriptorSink(int fd, const std::string& name, bool owned)
      : fd_(fd), owned_(owned), writer_(fd, name) {}
  ~DescriptorSink() override {
    if (owned_) ::close(fd_);
  }
  // Two copies with owned_ set would close the same descriptor twice, the second time perhaps
  // after the number had been reused.
  DescriptorSink(const DescriptorSink&) = delete;
  DescriptorSink& operator=(const DescriptorSink&) = delete;
  bool write(std::string_view bytes) override { return writer_.write(bytes); }
  // There is no name to give at commit, so it only flushes; bytes written earlier may have reached
  // the descriptor already and cannot be taken back.
  files::Status commit() override { return writer_.flush(); }

 private:
  int fd_;
  bool owned_;
  files::PlainWriter writer_;
};

// Counts what reaches the run's output.
class CountedSink final : public BlockSink {
 public:
  explicit CountedSink(BlockSink& out) : out_(out) {}
  bool write(std::string_view bytes) override {
    // Counted only after the write succeeds, so a block that fails adds nothing to the total.
    if (!out_.write(bytes)) return false;
    written_ += bytes.size();
    return true;
  }
  bool abandoned() const override { return out_.abandoned(); }
  files::Status commit() override { return out_.commit(); }
  std::uint64_t written() const { return written_; }

 private:
  // Borrowed, not owned: the sink behind it must outlive the counter.
  BlockSink& out_;
  std::uint64_t written_ = 0;
};

// A descriptor the caller gave survived exec, so it is never close-on-exec;
// one the program opened for itself always is, and is not the caller's N.
std::unique_ptr<BlockSink> named_descriptor_sink(int fd, const std::string& path,
                                                 files::Status* why) {
  const int descriptor_flags = ::fcntl(fd, F_GETFD);
  const int flags = ::fcntl(fd, F_GETFL);
  // A number that is not open makes fcntl return -1; O_WRONLY and O_RDWR both pass the access
  // test. Each refusal here is told as EBADF, whatever errno holds.
  if (descriptor_flags < 0 || (descriptor_flags & FD_CLOEXEC) != 0 || flags < 0 ||
      (flags & O_ACCMODE) == O_RDONLY) {
    *why = files::Status::posix(files::Action::write, path, EBADF);
    return nullptr;
  }
  if (::isatty(fd) == 1) {
    *why = files::Status::refused(files::Action::write, path, "is a terminal");
    return nullptr;
  }
  // The 3 is the lowest number the copy may take, so it cannot land on standard input, output or
  // error even if one of them is closed. The copy shares the file offset and status flags with the
  // original, so output goes on from where the caller's descriptor stands.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) {
    *why = files::Status::posix(files::Action::write, path, errno);
    return nullptr;
  }
  return std::make_unique<DescriptorSink>(copy, path, true);
}

std::unique_ptr<BlockSink> file_sink(const RunOutput& output, const std::string& input,
                                     files::Status* why) {
  // Works on a copy, as the plan's output is const: a mode filled in from the input does not show
  // in the plan.
  files::WriteOptions options = output.options;
  if (!options.new_file_mode) options.new_file_mode = new_output_mode(input);
  auto writer = files::SafeWriter::create(output.path, options, why);
  if (!writer) return nullptr;
  writer->give_up_when(output.give_up);
  return std::make_unique<FileSink>(std::move(*writer));
}

RunResult ended_as(StreamOutcome outcome) {
  RunResult result;
  result.outcome = outcome;
  return result;
}

// Tells a cancelled wait from a real failure by the reason's exact text, so the word compared here
// has to stay the same as the one the writer gives.
RunResult failed_to_open(const files::Status& why) {
  RunResult result;
  // An Esc or a signal in the wait for another save of the file.
  result.outcome =
      why.reason() == "abandoned" ? StreamOutcome::cancelled : StreamOutcome::write_failed;
  result.why = why;
  return result;
}

// Why a run that stopped part way stopped, in the system's words: the
// input's failure, else the output's, which a failed or abandoned output
// gives as its commit fails (a run the progress cancelled has a whole
// output, which is never committed).
files::Status why_stopped(const BlockJob& job, BlockSink* head, StreamOutcome outcome) {
  // The input is asked first: when reading failed, the output has no fault to tell and is not
  // touched.
  if (job.read_failed()) return job.reader().error();
  if (head == nullptr) return files::Status::ok();
  const bool output_failed = outcome == StreamOutcome::write_failed ||
                             (outcome == StreamOutcome::cancelled && head->abandoned());
  return output_failed ? head->commit() : files::Status::ok();
}

// Writes the output of the job's current block and of every later block to
// out (nothing when out is null), telling progress after each block. A
// write or read whose wait was abandoned cancels the run. The face may
// have taken the first block already, to show it. Does not commit.
StreamResult finish_job(BlockJob& job, BlockSink* out, StreamProgress& progress) {
  StreamResult result;
  for (;;) {
    // The current block is written before next_block is called, so a first block the caller has
    // already taken is not lost. Empty output skips the write but still counts as progress.
    const std::string_view bytes = job.output();
    if (out != nullptr && !bytes.empty()) {
      if (!out->write(bytes)) {
        result.outcome = out->abandoned() ? StreamOutcome::cancelled : StreamOutcome::write_failed;
        break;
      }
      result.bytes_written += bytes.size();
    }
    // Asked after each block, the last included: a refusal there gives cancelled even though all
    // the output was written, and the caller then does not commit it.
    if (!progress.advance(job.bytes_read(), job.input_size())) {
      result.outcome = StreamOutcome::cancelled;
      break;
    }
    if (!job.next_block()) {
      result.outcome = outcome_at_end(job);
      break;
    }
  }
  result.characters = job.characters();
  result.bytes_read = job.bytes_read();
  result.input_size = job.input_size();
  result.ctrl_z_at = job.ctrl_z_at();
  return result;
}

// The job through the stage into the output, committed when it went
// through (or held for the caller).
RunResult run_into(RunPlan& plan, std::unique_ptr<BlockSink> out) {
  std::optional<CountedSink> counted;
  BlockSink* head = nullptr;
  if (out) {
    // The counter lives only for this call, so a stage led to it must not be written to or
    // committed through once run_into returns.
    counted.emplace(*out);
    head = &*counted;
    if (plan.stage != nullptr) {
      plan.stage->lead_to(*counted);
      head = plan.stage;
    }
  }
  RunResult result;
  // Assigns only the StreamResult part, leaving why, bad_byte and held at their defaults for the
  // steps below.
  static_cast<StreamResult&>(result) = finish_job(plan.job, head, plan.progress);
  // finish_job counted what the job gave to the head of the chain; a stage may change the length,
  // so the count taken behind it replaces that. If a job gives 100 bytes and the stage writes 140,
  // the result says 140.
  if (counted) result.bytes_written = counted->written();
  if (result.outcome == StreamOutcome::not_encrypted) result.bad_byte = plan.job.bad_byte();
  if (result.outcome != StreamOutcome::done) {
    result.why = why_stopped(plan.job, head, result.outcome);
  } else if (head != nullptr && plan.hold) {
    // Hands over the sink itself, not the head of the chain, so the later commit does not pass
    // through the stage.
    result.held = std::move(out);
  } else if (head != nullptr) {
    plan.progress.saving(plan.job.bytes_read(), plan.job.input_size());
    result.why = head->commit();
    if (!result.why.is_ok()) {
      result.outcome = head->abandoned() ? StreamOutcome::cancelled : StreamOutcome::write_failed;
    }
  }
  return result;
}

// Compares device numbers rather than names, so another node for the same device counts too.
bool is_null_device(const struct stat& file) {
  struct stat null {};
  return S_ISCHR(file.st_mode) && ::stat("/dev/null", &null) == 0 && file.st_rdev == null.st_rdev;
}

RunOutput descriptor_output(RunOutput::Kind kind, int fd) {
  RunOutput output;
  output.kind = kind;
  output.fd = fd;
  return output;
}

}  // namespace

std::unique_ptr<BlockSink> open_output(const RunOutput& output, const std::string& input,
                                       files::Status* why) {
  switch (output.kind) {
    case RunOutput::Kind::file:
      return file_sink(output, input, why);
    case RunOutput::Kind::descriptor:
      return std::make_unique<DescriptorSink>(output.fd, output.name, false);
    case RunOutput::Kind::named_descriptor:
      return named_descriptor_sink(output.fd, output.path, why);
    case RunOutput::Kind::none:
      // Null here leaves *why as it was; callers tell it from a failure by the kind.
      break;
  }
  return nullptr;
}

RunOutput RunOutput::file(std::string path, files::WriteOptions options) {
  RunOutput output;
  output.kind = Kind::file;
  output.path = std::move(path);
  output.options = std::move(options);
  return output;
}

RunOutput RunOutput::descriptor(int fd, std::string name) {
  RunOutput output = descriptor_output(Kind::descriptor, fd);
  output.name = std::move(name);
  return output;
}

RunOutput RunOutput::named_descriptor(int fd, std::string path) {
  RunOutput output = descriptor_output(Kind::named_descriptor, fd);
  output.path = std::move(path);
  return output;
}

// A path is judged by what stands there now, a descriptor by what it is open on. Kind::none
// reaches the final true: with nothing written, nothing can be left half done.
bool RunOutput::held_back() const {
  switch (kind) {
    case Kind::file:
      return output_held_back(path);
    case Kind::descriptor:
    case Kind::named_descriptor:
      return descriptor_held_back(fd);
    case Kind::none:
      break;
  }
  return true;
}

RunResult carry_out(RunPlan& plan) {
  if (plan.check_whole && checks_whole_first(plan.input, plan.output.held_back())) {
    // The check may report to a progress of its own; without one it shares the run's, which then
    // sees the input go by twice.
    StreamProgress& progress =
        plan.check_progress != nullptr ? *plan.check_progress : plan.progress;
    RunResult checked = plan.check_whole(progress);
    // Returns before the output is opened, so a bad marker leaves the destination untouched.
    if (checked.outcome != StreamOutcome::done) return checked;
  }
  if (plan.before_output) plan.before_output();
  files::Status why = files::Status::ok();
  std::unique_ptr<BlockSink> out = open_output(plan.output, plan.input, &why);
  if (!out && plan.output.kind != RunOutput::Kind::none) return failed_to_open(why);
  RunResult result = run_into(plan, std::move(out));
  plan.progress.ended(result);
  return result;
}

std::optional<unsigned> new_output_mode(const std::string& input) {
  struct stat status {};
  if (::stat(input.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // Keeps the rwx bits alone: a st_mode of 0104750 (regular, set-user-ID) gives 0750.
  return status.st_mode & 0777;
}

// A path that cannot be examined is no device: the writer makes a new file
// there or fails before anything is written.
bool output_held_back(const std::string& to) {
  struct stat file {};
  return ::stat(to.c_str(), &file) != 0 || S_ISREG(file.st_mode) || is_null_device(file);
}

// Unlike a path, a regular file open on a descriptor is not held back, since bytes go straight
// into it. Output redirected to a file gives false, to /dev/null true; a failed fstat gives false,
// the careful answer.
bool descriptor_held_back(int fd) {
  struct stat file {};
  return ::fstat(fd, &file) == 0 && is_null_device(file);
}

bool checks_whole_first(const std::string& input, bool output_held_back) {
  struct stat file {};
  return !output_held_back && !input.empty() && ::stat(input.c_str(), &file) == 0 &&
         S_ISREG(file.st_mode);
}

std::optional<files::TextReader> open_encrypted(const std::string& from, files::Status* why) {
  return files::TextReader::open(from, why, files::TextReader::Accept::regular_file);
}

RunResult check_encrypted_file(const std::string& from, StreamProgress& progress,
                               std::uint64_t length) {
  files::Status why = files::Status::ok();
  auto reader = open_encrypted(from, &why);
  if (!reader) {
    RunResult failed = ended_as(StreamOutcome::open_failed);
    failed.why = why;
    return failed;
  }
  // A full check may be spread over ranges; one with a length uses CheckJob, which takes the
  // limit. Both refer to the reader, which is declared first and so is destroyed last.
  std::unique_ptr<BlockJob> check =
      length == UINT64_MAX ? check_job(*reader) : std::make_unique<CheckJob>(*reader, length);
  RunPlan plan(*check, from, RunOutput::none(), progress);
  return carry_out(plan);
}

std::function<RunResult(StreamProgress&)> markers_checked_whole(const std::string& from) {
  // Captures the path by value, so the function stays usable after the caller's string is gone.
  return [from](StreamProgress& progress) { return check_encrypted_file(from, progress); };
}

// The plan keeps references to the job and the progress, so both must outlive it; the paths are
// copied.
RunPlan plan_to_file(BlockJob& job, const std::string& from, const std::string& to,
                     StreamProgress& progress) {
  RunOutput output = RunOutput::file(to, progress.save_options());
  output.give_up = progress.give_up();
  return RunPlan(job, from, std::move(output), progress);
}

RunResult encrypt_large_file(const std::string& from, const std::string& to, unsigned char key,
                             StreamProgress& progress) {
  auto reader = files::TextReader::open(from);
  if (!reader) return ended_as(StreamOutcome::open_failed);
  const std::unique_ptr<BlockJob> job = encrypt_job(*reader, key);
  RunPlan plan = plan_to_file(*job, from, to, progress);
  return carry_out(plan);
}

RunResult decrypt_large_file(const std::string& from, const std::string& to, unsigned char key,
                             StreamProgress& progress) {
  // A quick look at the start, so that a file that is not encrypted ends here with no output made.
  // It opens and closes its own reader; the run below starts afresh from the first byte.
  RunResult checked = check_encrypted_file(from, progress, kCheckedFirst);
  if (checked.outcome != StreamOutcome::done) return checked;
  auto reader = open_encrypted(from);
  if (!reader) return ended_as(StreamOutcome::open_failed);
  const std::unique_ptr<BlockJob> job = decrypt_job(*reader, key);
  RunPlan plan = plan_to_file(*job, from, to, progress);
  // Only set here; carry_out calls it just when the output is not held back, so decrypting into a
  // regular file does not read the input whole twice.
  plan.check_whole = markers_checked_whole(from);
  return carry_out(plan);
}

}  // namespace belz::engine
