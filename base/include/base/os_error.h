#pragma once
// An operating-system error number, shown in the one form every message uses:
// the platform's description followed by "(os error N)".

#include <string>

namespace sorvane {

struct OsError {
  int code = 0;

  // e.g. "Permission denied (os error 13)".
  std::string text() const;
  // The description alone, e.g. "Permission denied".
  std::string description() const;

  static OsError last();  // from errno
};

}  // namespace sorvane
