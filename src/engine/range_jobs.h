// The jobs of large_stream.h over a large regular file on several
// processors at once: the format has no chaining, so the file is cut into
// ranges that helper threads read and cipher each on its own, and the
// job hands their output on in the file's order, the very bytes the job of
// one thread gives. Each range is ciphered on the thread that read it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/large_stream.h"
#include "simd/simd.h"

namespace belz::engine {

// Starts a thread running the work, as threads::start does: one that is
// not joinable when the system gives none.
using ThreadStart = std::function<std::thread(std::function<void()> work)>;
std::thread start_range_helper(std::function<void()> work);

// How a run over ranges is made: how many helpers beside the caller, which
// makes ranges too (0: every range read and ciphered on the caller's
// thread), how large a range, and how threads are started (a test refuses
// them).
struct RangePlan {
  unsigned helpers = 0;
  std::size_t range_size = 256 * 1024;  // with its output, within one core's cache
  ThreadStart start = start_range_helper;
};

// The plan for the reader's file, or nullopt when one thread reading ahead
// suffices: a file that is not a large regular file read by name (a pipe, a
// device, a few MiB).
std::optional<RangePlan> plan_for(const files::TextReader& reader);

// What a job does to each range.
enum class RangeWork { encrypt, decrypt, check };

// The job over ranges. Each range is read and ciphered by a helper or by
// the caller, which makes any range not yet taken while the next one to
// hand on is not ready, and all of them when no helper could be started. A range the
// job's rules cannot take alone (decryption's and the check's: a carriage
// return or a Ctrl-Z in the pairs, or a bad marker) ends the ranges: the
// rest of the file, from that range's first byte, goes through the job of
// one thread, which tells the fault as it always does. Encryption takes
// every range (a carriage return is dropped where it stands, a Ctrl-Z ends
// the text), and a stage that only checks its raw blocks is told each range
// in order.
class RangeJob final : public BlockJob {
 public:
  RangeJob(files::TextReader& reader, RangeWork work, unsigned char key, LineEnds ends,
           InputStage* stage, RangePlan plan);
  ~RangeJob() override;
  bool next_block() override;
  std::string shown() const override;

 private:
  struct Range;
  struct Helpers;
  struct Work {
    int fd = -1;
    RangeWork work = RangeWork::encrypt;
    unsigned char key = 0;
    LineEnds ends = LineEnds::dos;
    bool scan_changes = false;  // for a stage
    std::size_t range_size = 0;
    simd::Simd simd = simd::best_simd();
  };
  static void make_range(const Work& w, std::uint64_t index, Range& r);
  static std::uint64_t claim(Helpers& h, std::unique_lock<std::mutex>& lock, bool wait);
  static void make_claimed(Helpers& h, const Work& w, std::uint64_t index);
  static void run_helper(Helpers& h, const Work& w);
  void start_helpers(unsigned count, const ThreadStart& start);
  Range& next_made();
  void hand_back_taken();
  bool take(Range& range);
  void hand_on_from(std::uint64_t offset);
  void note_ctrl_z(const Range& r);
  bool next_of_rest();
  std::unique_ptr<BlockJob> one_thread_job();

  Work work_;
  InputStage* stage_;
  std::unique_ptr<Helpers> helpers_;
  std::unique_ptr<Range> own_;  // the caller's range when it has no helpers
  std::uint64_t next_ = 0;      // index of the next range to hand on
  bool holding_ = false;        // the range before next_ is still handed on
  bool over_ = false;
  std::unique_ptr<BlockJob> rest_;  // the one-thread job the rest went to
  std::uint64_t rest_from_ = 0;     // characters before it
};

// The job for the reader: over ranges where plan_for gives a plan (and, for
// encryption, the stage only checks the raw bytes), else the job of one
// thread.
std::unique_ptr<BlockJob> encrypt_job(files::TextReader& reader, unsigned char key,
                                      InputStage* stage = nullptr);
std::unique_ptr<BlockJob> decrypt_job(files::TextReader& reader, unsigned char key,
                                      LineEnds ends = LineEnds::dos);
std::unique_ptr<BlockJob> check_job(files::TextReader& reader);

}  // namespace belz::engine
