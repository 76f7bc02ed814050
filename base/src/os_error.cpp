#include "base/os_error.h"

#include <cerrno>
#include <cstring>

namespace sorvane {

std::string OsError::description() const {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* s = strerror_r(code, buf, sizeof buf);
  return s ? std::string(s) : std::string("Unknown error");
}

std::string OsError::text() const {
  return description() + " (os error " + std::to_string(code) + ")";
}

OsError OsError::last() { return OsError{errno}; }

}  // namespace sorvane
