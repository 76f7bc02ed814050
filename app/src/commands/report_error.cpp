#include "commands/report_error.h"

#include "crash_log.h"

namespace sorvane::app::commands {

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lead byte starts a scalar value; continuation bytes are 10xxxxxx.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == count) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

void report_error(const std::string& window, std::string_view message) {
  std::string line = window;
  line += " window: ";
  line += first_chars(message, kReportedChars);
  log_error_report(line);
}

}  // namespace sorvane::app::commands
