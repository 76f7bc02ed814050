/*
 * Decides whether the closing tip about the desktop app is printed and builds its text;
 * hint_enabled works from its arguments alone, and hint_enabled_now feeds it the real stdout and
 * environment.
 */
#include "term/hint.h"

#include <cstdlib>
#include <cstring>

#include "term/output.h"

namespace sorvane::cli::term {

bool hint_enabled(bool stdout_terminal, bool json, ProgressMode progress, const char* no_hints) {
  if (!stdout_terminal || json || progress == ProgressMode::Json) return false;
  // The null test must come first because the later ones dereference the pointer.
  return no_hints == nullptr || *no_hints == '\0' || std::strcmp(no_hints, "0") == 0;
}

bool hint_enabled_now(bool json, ProgressMode progress) {
  return hint_enabled(is_terminal(1), json, progress, std::getenv("SORVANE_NO_HINTS"));
}

std::string hint_line(const Painter& painter) {
  return "\n  " +
         painter.paint(std::string("Tip: the free sorvane desktop app watches this for you: ") + kAppUrl,
                       style::dimmed()) +
         "\n";
}

}  // namespace sorvane::cli::term
