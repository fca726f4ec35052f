#include "engine/range_jobs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "engine/stream.h"
#include "files/text_scan.h"
#include "threads/threads.h"

namespace belz::engine {
namespace {

// Below this a file is over before helpers would pay for their start, and
// one thread reading ahead keeps up with it.
constexpr std::uint64_t kRangesFrom = 8 << 20;
// More helpers than this would only add memory (each holds two ranges and
// their output): the memory bus gives out first. The caller is one more.
constexpr unsigned kMostHelpers = 4;
// Ranges a helper may have ready ahead of the one handed on.
constexpr std::size_t kDepth = 2;
constexpr std::uint64_t kNone = UINT64_MAX;

// Every byte of the range that the file holds, unless a read fails.
void read_range(int fd, char* into, std::size_t size, std::uint64_t at, std::size_t* got,
                int* error) {
  *got = 0;
  *error = 0;
  while (*got < size) {
    const ssize_t n = ::pread(fd, into + *got, size - *got, static_cast<off_t>(at + *got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) *error = errno;
    if (n <= 0) return;
    *got += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::thread start_range_helper(std::function<void()> work) {
  return threads::start("belz ranges", std::move(work));
}

std::optional<RangePlan> plan_for(const files::TextReader& reader) {
  if (reader.range_descriptor() < 0 || reader.file_size() < kRangesFrom) return std::nullopt;
  const unsigned processors = threads::usable_processors();
  RangePlan plan;
  plan.helpers = std::min(processors - 1, kMostHelpers);
  return plan;
}

// One range and what its work made of it.
struct RangeJob::Range {
  explicit Range(std::size_t range_size)
      : raw(std::make_unique_for_overwrite<char[]>(range_size)), out(2 * range_size) {}
  std::uint64_t start = 0;
  std::size_t size = 0;  // bytes read: fewer than a range at the end
  int error = 0;
  bool whole = true;       // the work's rules took the range alone
  bool ends_text = false;  // encryption met a Ctrl-Z
  std::size_t text_change = 0;
  std::uint64_t characters = 0;
  std::string_view output;
  std::unique_ptr<char[]> raw;
  OutputBuffer out;
};

// The helpers, their ranges and what they tell each other: range i is
// made into slot i % slots, once the range before it in that slot has been
// handed on, by whichever helper is free first (the caller among them),
// so that a helper the system holds back (a busy machine) holds back one
// range, not every range after it.
struct RangeJob::Helpers {
  std::mutex mutex;
  std::condition_variable filled;
  std::condition_variable freed;
  std::vector<std::unique_ptr<Range>> slots;
  std::vector<std::uint64_t> free_for;  // of each slot: the range it may take next
  std::vector<std::uint64_t> made;      // of each slot: the range it holds ready
  std::uint64_t next_to_make = 0;
  // The range the caller sleeps until it is made: a helper wakes it for
  // that one alone, not at every range made.
  std::uint64_t awaited = kNone;
  bool ended = false;  // a range reached the end of the file, or a read failed
  bool stopping = false;
  std::vector<std::thread> threads;

  ~Helpers() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    freed.notify_all();
    for (std::thread& thread : threads) thread.join();
  }
};

void RangeJob::make_range(const Work& w, std::uint64_t index, Range& r) {
  r.start = index * w.range_size;
  r.whole = true;
  r.ends_text = false;
  r.characters = 0;
  r.output = {};
  read_range(w.fd, r.raw.get(), w.range_size, r.start, &r.size, &r.error);
  const std::span<const char> raw(r.raw.get(), r.size);
  if (w.work == RangeWork::encrypt) {
    char* pairs = r.out.room_for(2 * raw.size());
    TextPairs made;
    r.text_change = raw.size();
    if (w.scan_changes) {
      const TextPairsAndChange found = encrypt_text_finding_change(raw, w.key, pairs, w.simd);
      made = found.made;
      r.text_change = found.change;
    } else {
      made = encrypt_text(raw, w.key, pairs, w.simd);
    }
    r.characters = made.characters;
    r.ends_text = made.ctrl_z;
    r.output = std::string_view(pairs, 2 * made.characters);
    return;
  }
  const std::size_t characters = raw.size() / 2;
  // Pairs with nothing the text convention would change, and good markers:
  // as DOS lines, checked in the pass that decrypts them.
  if (w.work == RangeWork::decrypt && w.ends == LineEnds::dos) {
    char* lines = r.out.room_for(raw.size());
    const CheckedLines made = decrypt_checked_lines(raw, w.key, lines, w.simd);
    r.whole = made.clean;
    r.characters = characters;
    r.output = std::string_view(lines, made.length);
    return;
  }
  const PairCheck check = check_pairs(raw, w.simd);
  r.whole = check.markers_valid && check.clean == raw.size();
  if (!r.whole) return;
  r.characters = characters;
  if (w.work == RangeWork::check) return;
  char* text = r.out.room_for(characters);
  (void)decrypt_pairs(raw.first(2 * characters), w.key, text, w.simd);
  r.output = std::string_view(text, characters);
}

// Claims the next range to be made, under the lock, when its slot is free:
// its index, or kNone when the ranges have ended or are stopping, or (for
// the caller, which never waits here) when no slot is free.
std::uint64_t RangeJob::claim(Helpers& h, std::unique_lock<std::mutex>& lock, bool wait) {
  const std::size_t slots = h.slots.size();
  const auto claimable = [&] {
    return h.free_for[static_cast<std::size_t>(h.next_to_make % slots)] == h.next_to_make;
  };
  if (wait) h.freed.wait(lock, [&] { return h.stopping || h.ended || claimable(); });
  if (h.stopping || h.ended || !claimable()) return kNone;
  h.free_for[static_cast<std::size_t>(h.next_to_make % slots)] = kNone;
  return h.next_to_make++;
}

// Makes the claimed range in its slot and tells whoever waits for it.
void RangeJob::make_claimed(Helpers& h, const Work& w, std::uint64_t index) {
  const auto slot = static_cast<std::size_t>(index % h.slots.size());
  Range& range = *h.slots[slot];
  make_range(w, index, range);
  const bool last = range.size < w.range_size || range.error != 0;
  bool wake = false;
  {
    std::lock_guard lock(h.mutex);
    h.made[slot] = index;
    h.ended = h.ended || last;
    wake = h.awaited == index;
  }
  if (wake) h.filled.notify_one();
  if (last) h.freed.notify_all();
}

// A helper's loop: the next range to be made, once its slot is free, until
// the end of the file, a failed read or the job's stop.
void RangeJob::run_helper(Helpers& h, const Work& w) {
  for (;;) {
    std::uint64_t index = kNone;
    {
      std::unique_lock lock(h.mutex);
      index = claim(h, lock, true);
    }
    if (index == kNone) return;
    make_claimed(h, w, index);
  }
}

RangeJob::RangeJob(files::TextReader& reader, RangeWork work, unsigned char key, LineEnds ends,
                   InputStage* stage, RangePlan plan)
    : BlockJob(reader), stage_(stage) {
  work_.fd = reader.range_descriptor();
  work_.work = work;
  work_.key = key;
  work_.ends = ends;
  work_.scan_changes = stage != nullptr;
  work_.range_size = std::max<std::size_t>(2, plan.range_size & ~std::size_t{1});
  if (work_.fd < 0) {
    rest_ = work == RangeWork::encrypt ? std::make_unique<EncryptJob>(reader_, key, stage)
                                       : one_thread_job();
    return;
  }
  if (plan.helpers > 0) start_helpers(plan.helpers, plan.start);
  if (!helpers_) own_ = std::make_unique<Range>(work_.range_size);
}

RangeJob::~RangeJob() = default;

// As many as the system gives: the caller makes whatever range no helper
// has taken, so no range waits for a helper that never started. With none,
// the caller makes them alone, one at a time.
void RangeJob::start_helpers(unsigned count, const ThreadStart& start) {
  auto helpers = std::make_unique<Helpers>();
  const std::size_t slots = (count + 1) * kDepth;  // the caller makes ranges too
  for (std::size_t slot = 0; slot < slots; ++slot) {
    helpers->slots.push_back(std::make_unique<Range>(work_.range_size));
    helpers->free_for.push_back(slot);
    helpers->made.push_back(kNone);
  }
  for (unsigned helper = 0; helper < count; ++helper) {
    Helpers* h = helpers.get();
    const Work w = work_;
    std::thread thread = start([h, w] { run_helper(*h, w); });
    if (!thread.joinable()) break;
    helpers->threads.push_back(std::move(thread));
  }
  if (!helpers->threads.empty()) helpers_ = std::move(helpers);
}

std::unique_ptr<BlockJob> RangeJob::one_thread_job() {
  if (work_.work == RangeWork::check) return std::make_unique<CheckJob>(reader_);
  return std::make_unique<DecryptJob>(reader_, work_.key, work_.ends);
}

// The caller makes ranges too while the one it hands on next is not made:
// its processor is one of those the job runs on, and it then seldom sleeps
// waiting for a helper to wake it.
RangeJob::Range& RangeJob::next_made() {
  if (!helpers_) {
    make_range(work_, next_, *own_);
    return *own_;
  }
  Helpers& h = *helpers_;
  const auto slot = static_cast<std::size_t>(next_ % h.slots.size());
  for (;;) {
    std::unique_lock lock(h.mutex);
    if (h.made[slot] == next_) return *h.slots[slot];
    const std::uint64_t index = claim(h, lock, false);
    if (index == kNone) {
      h.awaited = next_;
      h.filled.wait(lock, [&] { return h.made[slot] == next_; });
      h.awaited = kNone;
      return *h.slots[slot];
    }
    lock.unlock();
    make_claimed(h, work_, index);
  }
}

void RangeJob::hand_back_taken() {
  if (!holding_ || !helpers_) return;
  holding_ = false;
  Helpers& h = *helpers_;
  const std::uint64_t taken = next_ - 1;
  const auto slot = static_cast<std::size_t>(taken % h.slots.size());
  {
    std::lock_guard lock(h.mutex);
    h.made[slot] = kNone;
    h.free_for[slot] = taken + h.slots.size();
  }
  h.freed.notify_one();  // any waiting helper may take the range the slot is free for
}

// Only decryption and the check hand their rest on: an encryption's ranges
// are always whole.
void RangeJob::hand_on_from(std::uint64_t offset) {
  helpers_.reset();
  reader_.read_on_from(offset);
  rest_from_ = characters_;
  rest_ = one_thread_job();
}

bool RangeJob::next_of_rest() {
  const bool more = rest_->next_block();
  output_ = rest_->output();
  characters_ = rest_from_ + rest_->characters();
  if (!more) {
    not_encrypted_ = rest_->not_encrypted();
    bad_pair_ = rest_from_ + rest_->bad_pair();
    bad_byte_ = rest_->bad_byte();  // the reader places it in the whole file
    ctrl_z_at_ = rest_->ctrl_z_at();
    refused_ = rest_->refused();
  }
  return more;
}

// Hands the range's output on; false, with over_ set, at the end, a fault
// or a failed read.
bool RangeJob::take(Range& r) {
  std::optional<std::string_view> formed;
  if (stage_ != nullptr)
    formed = stage_->form(std::string_view(r.raw.get(), r.size), r.text_change);
  if (stage_ != nullptr && !formed) {
    refused_ = true;
    over_ = true;
    (void)reader_.took_range(r.start + r.size, 0);
    return false;
  }
  if (!reader_.took_range(r.start + r.size, r.error)) {
    over_ = true;
    return false;
  }
  characters_ += r.characters;
  // A stage that holds back a final Ctrl-Z, to refuse it should bytes come
  // after it, leaves the text going on.
  const bool text_ends = r.ends_text && (!formed || formed->find('\x1a') != std::string_view::npos);
  if (text_ends) note_ctrl_z(r);
  if (text_ends || r.size < work_.range_size) {
    over_ = true;
    refused_ = stage_ != nullptr && !stage_->finish();
  }
  output_ = r.output;
  return !output_.empty();
}

// As the job of one thread notes it: a Ctrl-Z as the file's last byte only
// marks the end.
void RangeJob::note_ctrl_z(const Range& r) {
  const std::size_t at = std::string_view(r.raw.get(), r.size).find('\x1a');
  reader_.end_text();
  if (at + 1 < r.size || reader_.bytes_consumed() < reader_.file_size()) ctrl_z_at_ = r.start + at;
}

bool RangeJob::next_block() {
  output_ = {};
  if (rest_) return next_of_rest();
  hand_back_taken();
  while (!over_) {
    Range& range = next_made();
    if (!range.whole) {
      hand_on_from(range.start);
      return next_of_rest();
    }
    ++next_;
    holding_ = true;
    if (take(range)) return true;
    hand_back_taken();
  }
  return false;
}

// As the job of one thread shows its block.
std::string RangeJob::shown() const {
  if (rest_) return rest_->shown();
  std::string text;
  if (work_.work == RangeWork::encrypt) {
    for (std::size_t i = 0; i < output_.size(); i += 2) text.push_back(output_[i]);
  } else if (work_.ends == LineEnds::dos) {
    for (std::size_t at = 0; at < output_.size(); ++at) {
      if (!(output_[at] == '\r' && at + 1 < output_.size() && output_[at + 1] == '\n')) {
        text.push_back(output_[at]);
      }
    }
  } else {
    text = output_;
  }
  return text;
}

std::unique_ptr<BlockJob> encrypt_job(files::TextReader& reader, unsigned char key,
                                      InputStage* stage) {
  const std::optional<RangePlan> plan = plan_for(reader);
  if (!plan || (stage != nullptr && !stage->passes_text_as_is())) {
    return std::make_unique<EncryptJob>(reader, key, stage);
  }
  return std::make_unique<RangeJob>(reader, RangeWork::encrypt, key, LineEnds::dos, stage, *plan);
}

std::unique_ptr<BlockJob> decrypt_job(files::TextReader& reader, unsigned char key, LineEnds ends) {
  const std::optional<RangePlan> plan = plan_for(reader);
  if (!plan) return std::make_unique<DecryptJob>(reader, key, ends);
  return std::make_unique<RangeJob>(reader, RangeWork::decrypt, key, ends, nullptr, *plan);
}

std::unique_ptr<BlockJob> check_job(files::TextReader& reader) {
  const std::optional<RangePlan> plan = plan_for(reader);
  if (!plan) return std::make_unique<CheckJob>(reader);
  return std::make_unique<RangeJob>(reader, RangeWork::check, 0, LineEnds::dos, nullptr, *plan);
}

}  // namespace belz::engine
