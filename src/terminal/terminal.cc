#include "terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/render.h"
#include "keyboard/decoder.h"
#include "platform/platform.h"
#include "signals/signals.h"
#include "terminal/esc_wait.h"
#include "terminal/raw_modes.h"

namespace belz::terminal {

namespace {

using Clock = std::chrono::steady_clock;

// The most one read of the terminal takes: its input queue holds 4096
// bytes, so one read takes all that waits there, a paste a queue at a time.
constexpr std::size_t kReadChunk = 4096;
// While keys that arrived together wait unread (a paste), the screen is
// drawn at most this often rather than once for every key, and whenever
// the program is about to wait.
constexpr auto kTypedAheadRedraw = std::chrono::milliseconds(100);
// ...and the clock is looked at only once in this many screens presented
// then, since a look costs more than a key of a paste.
constexpr unsigned kPresentsPerClockLook = 64;
constexpr unsigned char kCtrlC = 3;
// The keypad's application mode as a DEC private mode (DECNKM).
constexpr int kKeypadMode = 66;

// Alternate screen on, auto-wrap off (a glyph in the last cell of the last
// row must not scroll), then the keypad's transmit mode on, as curses
// programs ask for it (terminfo smkx): the cursor keys and the keypad in
// application mode. Without it st sends Ins, Del and Ctrl+End as editing
// commands (ESC[4h, ESC[P, ESC[J) rather than as keys.
// Last, on the alternate screen's own stack, kitty's keyboard protocol is
// asked for (CSI > 1 u, its flag that tells keys apart): there Esc,
// Ctrl+Backspace (127) and the keypad's keys come as keys of their own.
// Terminals without it ignore the request.
constexpr std::string_view kTakeOver = "\x1b[?1049h\x1b[?7l\x1b[?1h\x1b=\x1b[>1u";
// Asked before the take-over, so that the answers (DECRPM) tell how the
// terminal was found: the cursor shown, auto-wrap, the cursor keys' and the
// keypad's application modes. A terminal that does not answer is given the
// usual defaults back; nothing waits for an answer.
constexpr std::string_view kModeQueries = "\x1b[?25$p\x1b[?7$p\x1b[?1$p\x1b[?66$p";
// The same without the transmit mode, for the Linux console, which has none
// (its terminfo entry has no smkx): there the keypad's application mode
// would turn / * - into PF2-PF4 and + into a comma.
constexpr std::string_view kTakeOverNoKeypad = "\x1b[?1049h\x1b[?7l";
constexpr std::string_view kGiveBackNoKeypad = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

// A terminal that takes no output holds a give-back from a signal handler
// for at most this many waits of this long; the modes are restored anyway.
constexpr int kHandlerWriteTries = 4;
constexpr int kHandlerWriteWaitMs = 50;

// What the signal handlers reach. Signal handlers cannot be handed an
// object, so this is the one open terminal of the process; open() refuses a
// second.
struct SignalShared {
  int in_fd = -1;
  int out_fd = -1;  // a description of our own, non-blocking
  bool own_out = false;
  std::atomic<bool> in_use{false};
  bool keypad_mode = true;  // the terminal has a keypad transmit mode
  // The window-size request that puts back the size the terminal had at
  // start, when it was asked to grow to 80x25; empty otherwise.
  std::array<char, 32> size_back{};
  std::size_t size_back_length = 0;
  // The give-back bytes, built outside the handlers into the buffer not in
  // use, which then becomes the one in use: a handler never reads one half
  // written.
  std::array<std::array<char, 64>, 2> give_back{};
  std::array<std::size_t, 2> give_back_length{};
  std::atomic<int> give_back_in_use{0};
};
SignalShared shared;

std::string_view take_over_bytes() { return shared.keypad_mode ? kTakeOver : kTakeOverNoKeypad; }
std::string_view give_back_bytes() {
  if (!shared.keypad_mode) return kGiveBackNoKeypad;
  const auto in_use = static_cast<std::size_t>(shared.give_back_in_use.load());
  return {shared.give_back[in_use].data(), shared.give_back_length[in_use]};
}

// A mode the program changes, how it is left when the terminal did not
// tell how it was found, and how it was found (a DECRPM state, 0 unknown).
struct FoundMode {
  int mode;
  bool usually_set;
  int found = 0;
};

bool left_set(const FoundMode& mode) {
  if (mode.found == 1 || mode.found == 3) return true;
  if (mode.found == 2 || mode.found == 4) return false;
  return mode.usually_set;
}

// kitty's protocol popped (before the alternate screen goes, as its stack
// is that screen's), plain attributes, then each mode as it was found, the
// keypad's (66) by ESC = or ESC >, and the main screen back.
void build_give_back(const std::array<FoundMode, 4>& modes) {
  std::string bytes = "\x1b[<u\x1b[0m";
  for (const FoundMode& mode : modes) {
    if (mode.mode == kKeypadMode) {
      bytes += left_set(mode) ? "\x1b=" : "\x1b>";
    } else {
      bytes += "\x1b[?" + std::to_string(mode.mode) + (left_set(mode) ? "h" : "l");
    }
  }
  bytes += "\x1b[?1049l";
  const int next = 1 - shared.give_back_in_use.load();
  const auto at = static_cast<std::size_t>(next);
  bytes.resize(std::min(bytes.size(), shared.give_back[at].size()));
  std::memcpy(shared.give_back[at].data(), bytes.data(), bytes.size());
  shared.give_back_length[at] = bytes.size();
  shared.give_back_in_use.store(next);
}

bool has_keypad_mode() {
  const char* term = std::getenv("TERM");
  return term == nullptr || std::string_view(term).substr(0, 5) != "linux";
}

// write(2) on the non-blocking terminal, as far as the terminal takes it
// within a few short waits; safe in a signal handler.
void write_bounded(std::string_view bytes) {
  int tries = kHandlerWriteTries;
  while (!bytes.empty()) {
    ssize_t done = ::write(shared.out_fd, bytes.data(), bytes.size());
    if (done > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(done));
      continue;
    }
    if (done < 0 && errno != EINTR && errno != EAGAIN) return;
    if (--tries < 0) return;
    pollfd out{shared.out_fd, POLLOUT, 0};
    ::poll(&out, 1, kHandlerWriteWaitMs);
  }
}

// The terminal still at the 80x25 the program asked for: worth asking for
// the old size back, which a user's own resize since would not be.
bool still_at_asked_size() {
  winsize size{};
  return ::ioctl(shared.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col == console::kColumns &&
         size.ws_row == console::kRows;
}

// Once the modes are given back: keys typed but not read are dropped, so
// that they do not reach the shell, and the screen is given back last, for
// once the shell's screen shows, what is typed is the shell's. Safe in a
// signal handler.
void after_give_back(bool for_good) {
  ::tcflush(shared.in_fd, TCIFLUSH);
  write_bounded(give_back_bytes());
  if (for_good && shared.size_back_length > 0 && still_at_asked_size()) {
    write_bounded({shared.size_back.data(), shared.size_back_length});
  }
}

void after_take_again() { write_bounded(take_over_bytes()); }

int milliseconds_until(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The output goes through a description of the terminal of our own, opened
// non-blocking, so that a terminal that takes no output never holds a
// write past an ending signal, and the shell's description keeps its
// flags. Without a name to open, standard output serves, blocking.
int open_output(bool* own) {
  const char* name = ::ttyname(STDOUT_FILENO);
  int fd = name ? ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  *own = fd >= 0;
  return fd >= 0 ? fd : STDOUT_FILENO;
}

class PosixTerminal final : public TerminalBackend {
 public:
  PosixTerminal() = default;
  ~PosixTerminal() override;

  bool start(std::string* error);
  void restore() override { give_back_modes(true); }

  void present(const console::Screen& screen) override;
  unsigned char read_code() override;
  platform::Watched key_fds() const override { return keys_.watched(); }
  bool code_waiting(bool block) override;
  void sleep_ms(int milliseconds) override;
  std::int64_t now_ms() override;

 private:
  enum class Ready { input, timeout };

  void ask_for_full_size();
  void draw();
  void send(std::string_view bytes);
  void measure();
  void handle_events();
  void take_again();
  Ready wait(int timeout_ms, bool for_input);
  unsigned char read_byte();
  void read_chunk();
  void note_pending();
  void draw_deferred();
  bool open_key_fds(std::string* error);
  void drop_codes_while_small();
  void take_reports();
  bool decode(bool block);
  [[noreturn]] void gone();
  [[noreturn]] void ending();

  keyboard::KeyDecoder decoder_;
  // The modes changed while the program runs, in the order given back.
  std::array<FoundMode, 4> found_modes_ = {
      {{25, true}, {7, true}, {1, false}, {kKeypadMode, false}}};
  console::Renderer renderer_;
  console::Screen last_;
  bool presented_ = false;
  bool small_ = false;
  bool notice_shown_ = false;
  int width_ = console::kColumns;
  int height_ = console::kRows;
  int esc_delay_ms_ = 0;
  Clock::time_point last_byte_{};
  bool closed_ = false;
  // Bytes read from the terminal that the decoder has not yet taken. The
  // decoder takes them one at a time, just as it took them from the
  // terminal, so they stand for input still waiting there: they count as
  // keys typed ahead and key_fds() are readable while they are held, and
  // while the decoder holds a code or a sequence begun, so that a wait
  // beside key_fds() sees every key that has come. A stop
  // drops what still waits in the terminal, not these: once read, a key is
  // the program's, and acts after fg.
  std::array<unsigned char, kReadChunk> unread_{};
  std::size_t unread_start_ = 0;
  std::size_t unread_end_ = 0;
  // The screen presented but not yet drawn while unread_ held keys.
  const console::Screen* deferred_ = nullptr;
  Clock::time_point last_draw_{};
  unsigned presents_deferred_ = 0;
  // Readable while keys are pending, and the watch over it, the terminal
  // and the noted events: what key_fds() gives.
  platform::Flag pending_;
  platform::Watch keys_;
};

bool PosixTerminal::start(std::string* error) {
  if (!signals::install()) {
    *error = std::string("cannot set up the signals: ") + std::strerror(errno);
    return false;
  }
  shared.in_fd = STDIN_FILENO;
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
    *error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  if (!open_key_fds(error)) return false;
  shared.out_fd = open_output(&shared.own_out);
  shared.keypad_mode = has_keypad_mode();
  esc_delay_ms_ = esc_wait_ms();
  build_give_back(found_modes_);
  if (!hold_modes(STDIN_FILENO, saved, screen_modes(saved), {after_give_back, after_take_again})) {
    *error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  if (shared.keypad_mode) send(kModeQueries);
  send(take_over_bytes());
  measure();
  if (small_) ask_for_full_size();
  return true;
}

// The terminal's answers to the mode queries: each mode is given back as
// it was found.
void PosixTerminal::take_reports() {
  while (decoder_.has_report()) {
    const keyboard::ModeReport report = decoder_.take_report();
    for (FoundMode& mode : found_modes_) {
      if (mode.mode == report.mode) mode.found = report.state;
    }
  }
  build_give_back(found_modes_);
}

// What key_fds() gives: readable when the terminal has input or bytes read
// from it wait for the decoder, so that a wait beside it sees a key that
// has arrived wherever it waits; and when a resize or a continue is noted,
// so that the screen is drawn afresh in such a wait too.
bool PosixTerminal::open_key_fds(std::string* error) {
  if (!pending_.open() || !keys_.add(STDIN_FILENO) || !keys_.add(pending_.fd()) ||
      !keys_.add(signals::events_fd())) {
    *error = std::string("cannot watch the terminal: ") + std::strerror(errno);
    return false;
  }
  return true;
}

PosixTerminal::~PosixTerminal() {
  release_modes();
  if (shared.own_out) ::close(shared.out_fd);
  shared.out_fd = -1;
  shared.own_out = false;
  shared.size_back_length = 0;
  shared.in_use = false;
}

// The xterm window-size request, which xterm, VTE and others honour and
// the rest ignore; the old size is asked back on the way out.
void PosixTerminal::ask_for_full_size() {
  send(console::window_size_request(console::kRows, console::kColumns));
  const std::string back = console::window_size_request(height_, width_);
  std::memcpy(shared.size_back.data(), back.data(), back.size());
  shared.size_back_length = back.size();
}

// A terminal that reports no size (0x0) is taken to be big enough.
void PosixTerminal::measure() {
  winsize size{};
  bool known = ::ioctl(shared.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
  width_ = known ? size.ws_col : console::kColumns;
  height_ = known ? size.ws_row : console::kRows;
  small_ = width_ < console::kColumns || height_ < console::kRows;
  notice_shown_ = false;
  renderer_.invalidate();
}

void PosixTerminal::present(const console::Screen& screen) {
  if (unread_start_ < unread_end_ && (++presents_deferred_ % kPresentsPerClockLook != 0 ||
                                      Clock::now() - last_draw_ < kTypedAheadRedraw)) {
    deferred_ = &screen;
    return;
  }
  deferred_ = nullptr;
  last_draw_ = Clock::now();
  last_ = screen;
  presented_ = true;
  draw();
}

// Every wait begins here: what the user is to see is on the screen before
// the program waits for anything.
void PosixTerminal::draw_deferred() {
  if (deferred_ == nullptr) return;
  last_ = *deferred_;
  deferred_ = nullptr;
  last_draw_ = Clock::now();
  presented_ = true;
  draw();
}

void PosixTerminal::draw() {
  if (!presented_ || closed_) return;
  if (!small_) {
    send(renderer_.frame(last_));
  } else if (!notice_shown_) {
    send(renderer_.small_notice(width_, height_));
    notice_shown_ = true;
  }
}

// One write per frame, waiting for the terminal to take it beside the
// ending pipe. An ending signal abandons the frame (the next wait acts on
// it); a terminal that no longer takes output is gone, and the next wait
// reports it.
void PosixTerminal::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = ::write(shared.out_fd, bytes.data(), bytes.size());
    if (done > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(done));
    } else if (done < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (signals::wait_for(shared.out_fd, POLLOUT) == signals::Wait::ending) return;
    } else {
      closed_ = true;
      return;
    }
  }
}

[[noreturn]] void PosixTerminal::gone() {
  closed_ = true;
  throw console::TerminalClosed(0);
}

[[noreturn]] void PosixTerminal::ending() {
  throw console::TerminalClosed(signals::ending_signal());
}

// After a stop, or whatever else the shell did while the program was not
// running: the modes and the alternate screen again, and everything drawn
// anew.
void PosixTerminal::take_again() {
  if (!take_modes_again()) return;
  send(take_over_bytes());
  measure();
  draw();
}

// Takes in what the signal handlers noted: a resize draws the screen afresh
// at the new size, a continue takes the terminal again.
void PosixTerminal::handle_events() {
  const unsigned events = signals::take_events();
  if ((events & signals::event::kContinued) != 0) {
    take_again();
  } else if ((events & signals::event::kResized) != 0) {
    measure();
    draw();
  }
}

// Waits until the terminal has input (when asked for) or the time is up
// (-1: no limit), taking in resizes and continues on the way. An ending
// signal, or a hang-up or error on the terminal, throws console::TerminalClosed.
PosixTerminal::Ready PosixTerminal::wait(int timeout_ms, bool for_input) {
  if (closed_) gone();
  if (for_input && unread_start_ < unread_end_) return Ready::input;
  draw_deferred();
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int left = timeout_ms < 0 ? -1 : milliseconds_until(deadline);
    const short events = for_input ? POLLIN : 0;
    switch (
        signals::wait_for(shared.in_fd, events, platform::Watched(signals::events_fd()), left)) {
      case signals::Wait::ending:
        ending();
      case signals::Wait::also:
        handle_events();
        if (closed_) gone();
        continue;
      case signals::Wait::timeout:
        return Ready::timeout;
      case signals::Wait::ready:
        break;
    }
    pollfd in{shared.in_fd, events, 0};
    if (::poll(&in, 1, 0) < 0) gone();
    if ((in.revents & POLLIN) != 0) return Ready::input;
    if ((in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) gone();  // hang-up or error
    // The input went between the two looks: a stop in between gives the
    // terminal back, which drops what was typed. Wait again.
  }
}

unsigned char PosixTerminal::read_byte() {
  if (unread_start_ == unread_end_) read_chunk();
  return unread_[unread_start_++];
}

// Reads what the terminal holds, up to a chunk; called once it has input.
void PosixTerminal::read_chunk() {
  for (;;) {
    ssize_t got = ::read(shared.in_fd, unread_.data(), unread_.size());
    if (got > 0) {
      unread_start_ = 0;
      unread_end_ = static_cast<std::size_t>(got);
      last_byte_ = Clock::now();
      return;
    }
    if (got < 0 && errno == EINTR) {
      if (signals::ending_signal() != 0) ending();
      continue;
    }
    gone();  // end of file, EIO: the terminal is no more
  }
}

// Raises the flag key_fds() watches exactly while bytes are held or the
// decoder holds what it made of them.
void PosixTerminal::note_pending() {
  const bool held = unread_start_ < unread_end_ || decoder_.has_code() || decoder_.partial();
  if (held) {
    pending_.raise();
  } else {
    pending_.lower();
  }
}

// Keys pressed while the notice shows would act on a screen nobody sees,
// but for Ctrl-C and Esc, which end the program, so that a user who cannot
// enlarge the terminal has a way out. The second code of a key without a
// character (Ctrl+Space is 0 and 3) is dropped with its 0.
void PosixTerminal::drop_codes_while_small() {
  if (!small_) return;
  while (decoder_.has_code()) {
    const unsigned char code = decoder_.take();
    if (code == 0 && decoder_.has_code()) {
      decoder_.take();
    } else if (code == kCtrlC || code == console::kEsc) {
      throw console::QuitAsked();
    }
  }
}

// Feeds the decoder until it has a code. Bytes go to it one at a time so
// that keys typed ahead of need stay unread, in the terminal or in
// unread_. Without block, false once no code is complete and no sequence
// has begun: one begun is waited out, with or without block, so that every
// wait, whatever it waits for beside the keys, tells a lone Esc by the same
// pause and sees it at once.
bool PosixTerminal::decode(bool block) {
  while (!decoder_.has_code()) {
    int timeout_ms = block ? -1 : 0;
    // Bytes that came in one read came together: a sequence they hold is
    // whole, whatever the time, so only an empty hold can time one out.
    if (decoder_.partial() && unread_start_ == unread_end_) {
      int left = milliseconds_until(last_byte_ + std::chrono::milliseconds(esc_delay_ms_));
      if (left == 0) {
        decoder_.timeout();
        drop_codes_while_small();
        continue;
      }
      timeout_ms = left;
    }
    if (wait(timeout_ms, true) == Ready::timeout) {
      if (!block && !decoder_.partial()) break;
      continue;
    }
    decoder_.add(read_byte());
    if (decoder_.has_report()) take_reports();
    drop_codes_while_small();
  }
  note_pending();
  return decoder_.has_code();
}

unsigned char PosixTerminal::read_code() {
  decode(true);
  const unsigned char code = decoder_.take();
  note_pending();
  return code;
}

bool PosixTerminal::code_waiting(bool block) {
  while (block && !decoder_.has_code() && !decoder_.partial() && !small_) {
    // Only the readiness is awaited, so that the key that ends the end
    // screen is not taken; the terminal drops it when it is given back.
    wait(-1, true);
    if (!small_) return true;
  }
  return decode(block);
}

void PosixTerminal::sleep_ms(int milliseconds) {
  auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (wait(milliseconds_until(deadline), false) != Ready::timeout) {
  }
}

std::int64_t PosixTerminal::now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

}  // namespace

TerminalBackend::~TerminalBackend() = default;

std::unique_ptr<TerminalBackend> TerminalBackend::open(std::string* error) {
  std::string reason;
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    reason = "standard input and output must be a terminal";
  } else if (shared.in_use.exchange(true)) {
    reason = "the terminal is already in use";
  } else {
    auto terminal = std::make_unique<PosixTerminal>();
    if (terminal->start(&reason)) return terminal;
  }
  if (error) *error = reason;
  return nullptr;
}

}  // namespace belz::terminal
