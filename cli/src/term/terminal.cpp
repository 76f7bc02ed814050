/*
 * Puts the terminal on stdin into raw mode with the cursor hidden, decodes key presses, and
 * restores the terminal on exit, on a terminating signal and on a stop. RawSession::begin saves
 * the settings and installs the signal handlers; suspend and end undo the raw state, and
 * KeyReader::next turns input bytes into key events. The saved settings and flags are process-wide
 * globals shared with the handlers, so only one session can be active at a time.
 */
#include "term/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "term/output.h"

namespace sorvane::cli::term {

namespace {

// The signal handlers can only reach plain globals.
struct termios g_saved{};
// Nonzero while raw mode is on; it tells the handlers whether there is anything to restore.
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_resumed = 0;

constexpr std::array<int, 4> kTerminating = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::size_t kHandled = kTerminating.size() + 2;  // + SIGTSTP, SIGWINCH
struct sigaction g_previous[kHandled];
bool g_installed = false;

constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kHideCursor[] = "\x1b[?25l";

// Async-signal-safe: write, tcflush and tcsetattr only.
void restore_now() noexcept {
  (void)write_all(2, std::string_view(kShowCursor, sizeof kShowCursor - 1));
  ::tcflush(0, TCIFLUSH);
  ::tcsetattr(0, TCSANOW, &g_saved);
}

// Starts from g_saved, not the current settings, so begin must have filled it. With ISIG off,
// Ctrl-C and Ctrl-Z arrive as bytes 0x03 and 0x1a instead of raising signals.
int enter_raw() noexcept {
  struct termios raw = g_saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(0, TCSANOW, &raw) != 0) return errno;
  if (write_all(2, std::string_view(kHideCursor, sizeof kHideCursor - 1)) != 0) {
    // Kept before tcsetattr, which may overwrite errno.
    int err = errno ? errno : EIO;
    ::tcsetattr(0, TCSANOW, &g_saved);
    return err;
  }
  return 0;
}

void set_handler(int sig, void (*fn)(int)) noexcept {
  struct sigaction sa{};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked key read returns so the frame is drawn again
  ::sigaction(sig, &sa, nullptr);
}

// A signal is blocked while its handler runs, so it must be unblocked for raise to take effect
// here. The default action then ends or stops the process as the sender expects.
void raise_default(int sig) noexcept {
  set_handler(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

void on_terminate(int sig) {
  if (g_active) {
    restore_now();
    g_active = 0;
  }
  raise_default(sig);
}

void on_stop(int) {
  // The handler may interrupt code that is about to read errno.
  const int saved_errno = errno;
  const bool was_active = g_active != 0;
  if (was_active) {
    restore_now();
    g_active = 0;
  }
  // The process stops inside this call, which returns once it is continued. The default action is
  // still installed then, so the handler has to be set again.
  raise_default(SIGTSTP);
  // Continued.
  set_handler(SIGTSTP, &on_stop);
  if (was_active && enter_raw() == 0) g_active = 1;
  g_resumed = 1;
  errno = saved_errno;
}

// The empty handler has a purpose: an ignored SIGWINCH would not interrupt a blocked read, while a
// handled one makes it fail with EINTR.
void on_resize(int) {}

// The slots of g_previous are filled in the same order as remove_handlers reads them; a new signal
// must be added to both and counted in kHandled.
void install_handlers() {
  if (g_installed) return;
  std::size_t i = 0;
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  for (int sig : kTerminating) {
    sa.sa_handler = &on_terminate;
    ::sigaction(sig, &sa, &g_previous[i++]);
  }
  sa.sa_handler = &on_stop;
  ::sigaction(SIGTSTP, &sa, &g_previous[i++]);
  sa.sa_handler = &on_resize;
  ::sigaction(SIGWINCH, &sa, &g_previous[i++]);
  g_installed = true;
}

void remove_handlers() {
  if (!g_installed) return;
  std::size_t i = 0;
  for (int sig : kTerminating) ::sigaction(sig, &g_previous[i++], nullptr);
  ::sigaction(SIGTSTP, &g_previous[i++], nullptr);
  ::sigaction(SIGWINCH, &g_previous[i++], nullptr);
  g_installed = false;
}

std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

KeyEvent of(Key k) { return KeyEvent{k, {}}; }

KeyEvent tilde_key(std::string_view params) {
  if (params == "1" || params == "7") return of(Key::Home);
  if (params == "4" || params == "8") return of(Key::End);
  if (params == "5") return of(Key::PageUp);
  if (params == "6") return of(Key::PageDown);
  if (params == "3") return of(Key::Delete);
  if (params == "2") return of(Key::Insert);
  return of(Key::Unknown);
}

KeyEvent final_key(char final) {
  switch (final) {
    case 'A': return of(Key::Up);
    case 'B': return of(Key::Down);
    case 'C': return of(Key::Right);
    case 'D': return of(Key::Left);
    case 'H': return of(Key::Home);
    case 'F': return of(Key::End);
    case 'Z': return of(Key::ShiftTab);
    default: return of(Key::Unknown);
  }
}

}  // namespace

Size size_of(int fd) {
  winsize ws{};
  Size s;
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0) {
    if (ws.ws_col > 0) s.columns = ws.ws_col;
    if (ws.ws_row > 0) s.rows = ws.ws_row;
  }
  return s;
}

// Sets `used` to the bytes consumed; 0 means the sequence is incomplete and more input is needed.
// With more_may_come false, non-empty input consumes at least one byte.
KeyEvent decode_key(std::string_view bytes, std::size_t& used, bool more_may_come) {
  used = 0;
  if (bytes.empty()) return of(Key::Unknown);
  const auto b = static_cast<unsigned char>(bytes[0]);
  if (b == 0x1b) {
    if (bytes.size() == 1) {
      if (more_may_come) return of(Key::Unknown);
      used = 1;
      return of(Key::Escape);
    }
    if (bytes[1] == 'O') {
      if (bytes.size() == 2) {
        if (more_may_come) return of(Key::Unknown);
        used = 2;
        return of(Key::Unknown);
      }
      used = 3;
      return final_key(bytes[2]);
    }
    if (bytes[1] != '[') {
      // Only the ESC is consumed, so ESC followed by x yields Escape now and the character x on
      // the next call.
      used = 1;
      return of(Key::Escape);
    }
    std::size_t i = 2;
    while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
    if (i >= bytes.size()) {
      if (more_may_come) return of(Key::Unknown);
      used = bytes.size();
      return of(Key::Unknown);
    }
    const char final = bytes[i];
    used = i + 1;
    // For ESC [ 5 ~ the parameter is "5", which gives PageUp with 4 bytes used.
    if (final == '~') return tilde_key(bytes.substr(2, i - 2));
    // Arrows with parameters, such as ESC [ 1 ; 5 A, are consumed whole but reported as Unknown;
    // Home and End are accepted with parameters.
    if (i == 2 || final == 'H' || final == 'F') return final_key(final);
    return of(Key::Unknown);
  }
  used = 1;
  switch (b) {
    case '\r':
    case '\n': return of(Key::Enter);
    case '\t': return of(Key::Tab);
    case 0x7f:
    case 0x08: return of(Key::Backspace);
    case 0x03: return of(Key::CtrlC);
    case 0x04: return of(Key::CtrlD);
    case 0x1a: return of(Key::CtrlZ);
    default: break;
  }
  if (b < 0x20) return of(Key::Unknown);
  const std::size_t n = utf8_length(b);
  if (bytes.size() < n) {
    if (more_may_come) {
      used = 0;
      return of(Key::Unknown);
    }
    used = bytes.size();
    return of(Key::Unknown);
  }
  used = n;
  return KeyEvent{Key::Char, std::string(bytes.substr(0, n))};
}

// Buffered bytes are decoded before reading more, so a pasted burst comes out one key per call. An
// interrupted wait returns EINTR and leaves pending_ intact for the next call.
Result<KeyEvent, OsError> KeyReader::next() {
  for (;;) {
    if (!pending_.empty()) {
      std::size_t used = 0;
      KeyEvent ev = decode_key(pending_, used, true);
      if (used == 0) {
        // A lone ESC or a cut sequence: wait briefly for the rest of it.
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, 40);
        if (r < 0 && errno == EINTR) return fail(OsError{EINTR});
        // Nothing followed within 40 ms, so the bytes are taken as complete: a lone ESC becomes
        // Escape.
        if (r <= 0) ev = decode_key(pending_, used, false);
      }
      if (used > 0) {
        pending_.erase(0, used);
        return ev;
      }
    }
    char buf[64];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0) return fail(OsError::last());
    if (n == 0) return fail(OsError{EIO});  // the terminal hung up
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

RawSession::~RawSession() { end(); }

Result<Unit, OsError> RawSession::begin() {
  // Must come first, since both enter_raw and the handlers use g_saved.
  if (::tcgetattr(0, &g_saved) != 0) return fail(OsError::last());
  install_handlers();
  if (int err = enter_raw(); err != 0) {
    remove_handlers();
    return fail(OsError{err});
  }
  g_active = 1;
  g_resumed = 0;
  return Unit{};
}

Result<Unit, OsError> RawSession::suspend() {
  if (g_active) {
    // Cleared before SIGTSTP is raised, so on_stop leaves raw mode alone and this function
    // re-enters it, where a failure can be returned.
    g_active = 0;
    restore_now();
  }
  ::raise(SIGTSTP);
  // on_stop has set the flag, but this caller already knows that it was resumed.
  g_resumed = 0;
  if (int err = enter_raw(); err != 0) return fail(OsError{err});
  g_active = 1;
  return Unit{};
}

// Safe to repeat: each step is skipped once it has been done.
void RawSession::end() {
  if (g_active) {
    g_active = 0;
    restore_now();
  }
  remove_handlers();
}

bool RawSession::active() const { return g_active != 0; }

bool RawSession::take_resumed() {
  if (!g_resumed) return false;
  g_resumed = 0;
  return true;
}

}  // namespace sorvane::cli::term
