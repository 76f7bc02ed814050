#pragma once
// The scanning library's error: a stable snake_case code, a one-line message
// and a hint. Callers rely on the codes never changing.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/os_error.h"

namespace sorvane {

class Error {
 public:
  enum class Kind { GitUnavailable, NoValidRoots, NoHomeDir, ThreadPool, Shared, Io };

  static Error git_unavailable(OsError source);
  static Error no_valid_roots(std::vector<std::string> roots);
  static Error no_home_dir();
  static Error thread_pool(std::string message);
  // Reads exactly like `inner`: one failure that several holders report.
  static Error shared(std::shared_ptr<const Error> inner);
  static Error io(std::string path, OsError source);

  Kind kind() const { return kind_; }
  // A string literal: it lives as long as the program and is NUL-terminated
  // right after its end, so its data() can be kept as a C string.
  std::string_view code() const;
  std::string message() const;  // no trailing newline or full stop
  std::string hint() const;
  // The operating-system cause, for GitUnavailable and Io; none otherwise
  // (Shared included).
  std::optional<OsError> source() const;

  // The error a Shared points at, followed to the innermost one.
  const Error& resolved() const;

  const std::vector<std::string>& roots() const { return roots_; }
  const std::string& path() const { return path_; }

 private:
  explicit Error(Kind k) : kind_(k) {}

  Kind kind_;
  OsError os_{};
  std::vector<std::string> roots_;
  std::string path_;   // Io: the path; ThreadPool: the builder's message
  std::shared_ptr<const Error> inner_;
};

}  // namespace sorvane
