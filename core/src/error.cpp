/*
 * Builds the error values the program hands back and turns each into a short code, a message and a
 * hint. Each factory sets a kind and fills just the fields that kind needs, and the readers then
 * switch on the kind. The code, message and hint are taken from the innermost error, so a failure
 * wrapped for several callers reads the same to each of them.
 */
#include "sorvane/error.h"

#include <cerrno>

#include "base/utf8.h"

namespace sorvane {

Error Error::git_unavailable(OsError source) {
  Error e(Kind::GitUnavailable);
  e.os_ = source;
  return e;
}

Error Error::no_valid_roots(std::vector<std::string> roots) {
  Error e(Kind::NoValidRoots);
  e.roots_ = std::move(roots);
  return e;
}

Error Error::no_home_dir() { return Error(Kind::NoHomeDir); }

// The text travels in path_, which message() appends unchanged for this kind; an Io path is made
// valid UTF-8 there instead.
Error Error::thread_pool(std::string message) {
  Error e(Kind::ThreadPool);
  e.path_ = std::move(message);
  return e;
}

Error Error::shared(std::shared_ptr<const Error> inner) {
  Error e(Kind::Shared);
  e.inner_ = std::move(inner);
  return e;
}

Error Error::io(std::string path, OsError source) {
  Error e(Kind::Io);
  e.path_ = std::move(path);
  e.os_ = source;
  return e;
}

// Follows inner_ until it meets a kind other than Shared, or a Shared with a null inner_. The
// reference points at this object or at one kept alive through inner_, so it must not outlive this
// error.
const Error& Error::resolved() const {
  const Error* e = this;
  while (e->kind_ == Kind::Shared && e->inner_) e = e->inner_.get();
  return *e;
}

std::string_view Error::code() const {
  switch (resolved().kind_) {
    case Kind::GitUnavailable: return "git_unavailable";
    case Kind::NoValidRoots: return "no_valid_roots";
    case Kind::NoHomeDir: return "no_home_dir";
    case Kind::ThreadPool: return "thread_pool";
    case Kind::Io: return "io";
    case Kind::Shared: break;
  }
  return "io";  // a Shared with nothing behind it cannot be built
}

std::string Error::message() const {
  const Error& e = resolved();
  switch (e.kind_) {
    case Kind::GitUnavailable:
      // The runner's probe ran past its limit: say so, not the network's wording of ETIMEDOUT.
      if (e.os_.code == ETIMEDOUT) return "could not run `git`: `git --version` did not finish within the time limit";
      return "could not run `git`: " + e.os_.text();
    case Kind::NoValidRoots: {
      std::string m = "none of the scan roots are folders: ";
      bool first = true;
      for (const auto& r : lossy_paths(e.roots_)) {
        if (!first) m += ", ";
        m += r;
        first = false;
      }
      return m;
    }
    case Kind::NoHomeDir: return "could not determine your home directory";
    case Kind::ThreadPool: return "could not start worker threads: " + e.path_;
    case Kind::Io: return lossy_utf8(e.path_) + ": " + e.os_.text();
    case Kind::Shared: break;
  }
  return {};
}

std::string Error::hint() const {
  switch (resolved().kind_) {
    case Kind::GitUnavailable:
      return "install git (`xcode-select --install` on macOS) and make sure it is on PATH";
    case Kind::NoValidRoots: return "check the spelling, or pass a folder that exists, e.g. `sorvane scan ~/code`";
    case Kind::NoHomeDir: return "set HOME to your home folder and try again";
    case Kind::ThreadPool: return "the system is out of threads or memory; close some programs and try again";
    case Kind::Io: return "check that the path exists and that you can read it";
    case Kind::Shared: break;
  }
  return {};
}

// Tests kind_ itself and not resolved(), so a Shared error wrapped around an Io one gives nothing
// here.
std::optional<OsError> Error::source() const {
  if (kind_ == Kind::GitUnavailable || kind_ == Kind::Io) return os_;
  return std::nullopt;
}

}  // namespace sorvane
