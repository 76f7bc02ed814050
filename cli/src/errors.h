#pragma once
// The program's error record, the chain of causes a command fails with, and
// the two printed forms: styled lines on stderr or the JSON error document.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/os_error.h"
#include "sorvane/error.h"

namespace sorvane::cli {

struct CliError {
  const char* code = "internal";  // stable snake_case, never built at run time
  std::string message;
  std::optional<std::string> hint;
};

// One element of an error chain; a context text wraps the elements below it.
struct Context {
  std::string text;
};
struct IoError {
  OsError os;
};
using ChainLink = std::variant<Context, CliError, Error, IoError>;

// An error and its causes, outermost first. Commands return it; only the
// entry turns it into a CliError with errors::describe.
class ErrorChain {
 public:
  ErrorChain(CliError e) { links_.emplace_back(std::move(e)); }
  ErrorChain(Error e) { links_.emplace_back(std::move(e)); }
  ErrorChain(IoError e) { links_.emplace_back(e); }
  // An error of no known kind, with only its text.
  static ErrorChain other(std::string text) { return ErrorChain(Context{std::move(text)}); }

  // Wraps the chain in a context message, as the outermost element.
  ErrorChain&& context(std::string text) && {
    links_.insert(links_.begin(), Context{std::move(text)});
    return std::move(*this);
  }

  const std::vector<ChainLink>& links() const { return links_; }
  // Each element's display text from the outside in, joined by ": ". A core
  // error's operating-system cause counts as one more element.
  std::string text() const;

 private:
  explicit ErrorChain(Context c) { links_.emplace_back(std::move(c)); }
  std::vector<ChainLink> links_;
};

namespace errors {

// The issue tracker named by the hint of an `internal` error.
inline constexpr const char* kIssueTracker = SORVANE_ISSUES_URL;

ErrorChain fail(const char* code, std::string message, std::string hint);
CliError describe(const ErrorChain& chain);
// The pretty JSON error document, ending in a newline.
std::string json(const CliError& e);
// "error: message" and, with a hint, "  hint: hint" (both lines end in "\n").
std::string text(const CliError& e, bool color);

}  // namespace errors

}  // namespace sorvane::cli
