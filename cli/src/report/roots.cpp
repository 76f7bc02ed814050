/*
 * Turns the folder arguments of a command into the paths to scan, and formats paths for display.
 * resolve_roots takes the home folder from its caller, which home_dir can supply, and sends each
 * root that does not expand to home through make_absolute. That step works on the text alone and
 * asks the system only for the current directory, so a root that does not exist passes through
 * without an error.
 */
#include "report/roots.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "base/paths.h"
#include "base/utf8.h"

namespace sorvane::cli::report {

namespace {

std::optional<std::string> current_dir() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    // Only a buffer that is too small is worth another try. The limit is tested before the resize,
    // so sizes double from 4096 up to 2 MiB.
    if (errno != ERANGE || buf.size() > (1u << 20)) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

// Absolute without touching the disk: "." and empty components go, ".."
// and a trailing separator stay, links are not resolved.
std::string make_absolute(const std::string& root) {
  if (root.empty()) return root;
  std::string out;
  if (root[0] != '/') {
    auto cwd = current_dir();
    // Without a current directory the root goes back as typed, still relative.
    if (!cwd) return root;
    out = *cwd;
  } else {
    out = "/";
  }
  // With "/home/u" as current directory, "./a//b/" adds just "a" and "b"; the trailing slash is
  // put back after the loop, giving "/home/u/a/b/".
  std::size_t start = 0;
  while (start <= root.size()) {
    std::size_t slash = root.find('/', start);
    std::string_view part = std::string_view(root).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty() && part != ".") {
      if (out.back() != '/') out += '/';
      out += part;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (root.back() == '/' && out.back() != '/') out += '/';
  return out;
}

}  // namespace

std::optional<std::string> home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no size to suggest, hence the fallback.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
      *result->pw_dir)
    return std::string(result->pw_dir);
  return std::nullopt;
}

Result<std::vector<std::string>, Error> resolve_roots(const std::vector<std::string>& roots,
                                                      const std::optional<std::string>& home) {
  if (roots.empty()) {
    if (!home) return fail(Error::no_home_dir());
    return std::vector<std::string>{*home};
  }
  std::vector<std::string> out;
  out.reserve(roots.size());
  for (const auto& root : roots) {
    // The "~" forms are recognised on the text; the bytes themselves are kept.
    std::string text = lossy_utf8(root);
    if (home && text == "~") {
      out.push_back(*home);
    } else if (home && text.rfind("~/", 0) == 0) {
      std::string rest = root.substr(2);
      // "~//x" leaves "/x", which is already absolute and is kept without the home folder.
      out.push_back(!rest.empty() && rest[0] == '/' ? rest : join_path(*home, rest));
    } else {
      out.push_back(make_absolute(root));
    }
  }
  return out;
}

std::string roots_label(const std::vector<std::string>& roots, const term::PathShortener& shortener) {
  std::string label;
  for (const auto& r : roots) {
    if (!label.empty()) label += ", ";
    label += shortener.shorten(r);
  }
  return label;
}

std::string path_cell(std::string_view text, const term::Painter& painter, Dim dim) {
  if (dim == Dim::Whole) return painter.paint(text, term::style::dimmed());
  auto slash = text.rfind('/');
  // Without a name after the last slash there is nothing to set apart, so the text stays plain.
  if (slash == std::string_view::npos || slash + 1 == text.size()) return std::string(text);
  return painter.paint(text.substr(0, slash + 1), term::style::dimmed()) + std::string(text.substr(slash + 1));
}

}  // namespace sorvane::cli::report
