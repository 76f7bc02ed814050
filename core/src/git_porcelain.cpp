/*
 * Splits NUL-separated git output into fields or status records. status_records is strict and
 * rejects the whole output at the first malformed record, while nul_fields takes whatever it finds
 * and returns views into the caller's text, which must outlive them.
 */
#include "sorvane/git_porcelain.h"

namespace sorvane::git {
namespace {

// Git writes paths relative to the top of the working tree, plainly: a path
// that could climb out of it or name the tree itself is not git's.
bool plain_relative(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  // One closing slash is allowed, as git writes for an untracked folder: "build/" passes, while
  // "a//b" and "src/../x" fail on a part.
  if (path.back() == '/') path.remove_suffix(1);
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return true;
}

}  // namespace

std::vector<std::string_view> nul_fields(std::string_view out) {
  std::vector<std::string_view> fields;
  // Empty fields are dropped and a last field without a NUL is kept, so "a", NUL, NUL, "b" gives a
  // and b.
  while (!out.empty()) {
    const auto nul = out.find('\0');
    const auto field = out.substr(0, nul);
    if (!field.empty()) fields.push_back(field);
    if (nul == std::string_view::npos) break;
    out.remove_prefix(nul + 1);
  }
  return fields;
}

bool has_original(char index, char worktree) {
  return index == 'R' || index == 'C' || worktree == 'R' || worktree == 'C';
}

std::optional<std::vector<StatusRecord>> status_records(std::string_view out) {
  std::vector<StatusRecord> records;
  const auto next_field = [&]() -> std::optional<std::string_view> {
    const auto nul = out.find('\0');
    if (nul == std::string_view::npos) return std::nullopt;
    const std::string_view field = out.substr(0, nul);
    out.remove_prefix(nul + 1);
    return field;
  };
  while (!out.empty()) {
    const auto rec = next_field();
    // Two status letters, a space and at least one path byte make 4. "R  new" followed by the
    // field "old" gives index R, worktree blank, path new and original old; left unread, "old"
    // would be taken for the next record. A record without its closing NUL is rejected too.
    if (!rec || rec->size() < 4 || (*rec)[2] != ' ') return std::nullopt;
    StatusRecord r;
    r.index = (*rec)[0];
    r.worktree = (*rec)[1];
    r.path = rec->substr(3);
    if (!plain_relative(r.path)) return std::nullopt;
    if (has_original(r.index, r.worktree)) {
      r.original = next_field();
      if (!r.original || !plain_relative(*r.original)) return std::nullopt;
    }
    records.push_back(r);
  }
  return records;
}

}  // namespace sorvane::git
