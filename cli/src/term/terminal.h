#pragma once
// The little of a terminal the checklist needs: its size, raw mode on
// standard input with the old settings put back on every way out (return,
// unwinding, Ctrl-Z, a terminating signal), and a reader that turns bytes
// into keys.

#include <termios.h>

#include <cstddef>
#include <string>

#include "base/os_error.h"
#include "base/result.h"

namespace sorvane::cli::term {

struct Size {
  std::size_t columns = 80;
  std::size_t rows = 24;
};

// The size of the terminal on `fd`; 80 by 24 when it cannot be told.
Size size_of(int fd);

enum class Key {
  Up, Down, PageUp, PageDown, Home, End, Tab, ShiftTab, Enter, Escape, Backspace,
  Left, Right, Delete, Insert, CtrlC, CtrlD, CtrlZ,
  Char,     // a printable character, in KeyEvent::text
  Unknown,  // any other byte or sequence
};

struct KeyEvent {
  Key key = Key::Unknown;
  std::string text;  // Key::Char: the character's bytes
};

// Decodes the first key at the start of `bytes`; `used` is how many bytes it
// took (0 when the bytes end inside a sequence and more may come).
KeyEvent decode_key(std::string_view bytes, std::size_t& used, bool more_may_come);

class KeyReader {
 public:
  explicit KeyReader(int fd) : fd_(fd) {}
  // Blocks for one key. EINTR is returned as an error so that the caller can
  // redraw after a resize or a resume.
  Result<KeyEvent, OsError> next();

 private:
  int fd_;
  std::string pending_;
};

// Raw mode on standard input and a hidden cursor on standard error, as long
// as it is active. Ending an active session shows the cursor, drops unread
// input and restores the saved settings at once. While a session is active,
// SIGTERM, SIGHUP, SIGINT and SIGQUIT restore the terminal before they take
// their default effect, and SIGTSTP restores it around the stop.
class RawSession {
 public:
  RawSession() = default;
  ~RawSession();
  RawSession(const RawSession&) = delete;
  RawSession& operator=(const RawSession&) = delete;

  // Saves the settings of standard input, enters raw mode and hides the cursor.
  Result<Unit, OsError> begin();
  // Suspends the process the way Ctrl-Z would: restores the terminal, stops,
  // and on continuing enters raw mode again.
  Result<Unit, OsError> suspend();
  // Restores the terminal; nothing when inactive.
  void end();
  bool active() const;
  // True once after a stop and continue seen by the signal handler.
  bool take_resumed();
};

}  // namespace sorvane::cli::term
