#pragma once
// Where a call was written, for panic reports: std::source_location where
// the compiler can build it. clang 14 (the fuzz build's compiler) cannot
// with the GCC 12 standard library, which needs a builtin clang 14 lacks;
// there the same three builtins, taken as default arguments, give the
// caller's place.

#if __has_builtin(__builtin_source_location)
#include <source_location>
#endif

namespace sorvane::app::threads {

#if __has_builtin(__builtin_source_location)
using SourceLocation = std::source_location;
#else
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                          unsigned column = __builtin_COLUMN()) {
    SourceLocation at;
    at.file_ = file;
    at.line_ = line;
    at.column_ = column;
    return at;
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }
  constexpr unsigned column() const { return column_; }

 private:
  const char* file_ = "";
  unsigned line_ = 0;
  unsigned column_ = 0;
};
#endif

}  // namespace sorvane::app::threads
