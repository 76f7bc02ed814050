#pragma once
// Readers for git's NUL-separated machine output (`-z`). Every caller that
// reads such output goes through here, so that the one subtle rule of the
// status format, a rename or copy record carrying a second field with the
// original path, is applied in one place. The readers refuse output that
// does not have the shape git writes rather than guess at it: a caller that
// acts on the paths would otherwise act on the wrong ones.

#include <optional>
#include <string_view>
#include <vector>

namespace sorvane::git {

// The non-empty fields of NUL-separated output (`check-ignore -z` answers,
// path lists), in order. A last field without its NUL still counts.
std::vector<std::string_view> nul_fields(std::string_view out);

// One record of `git status --porcelain=v1 -z`: "XY PATH", followed for a
// rename or copy by the original path as a field of its own.
struct StatusRecord {
  char index = ' ';        // X: the staged state ('!' for ignored, '?' for untracked)
  char worktree = ' ';     // Y: the working-tree state
  std::string_view path;   // relative to the top of the working tree; a folder ends in "/"
  std::optional<std::string_view> original;  // renames and copies only

  bool ignored() const { return index == '!' && worktree == '!'; }
  bool untracked() const { return index == '?' && worktree == '?'; }
};

// Whether a record with these status letters is followed by an original path.
bool has_original(char index, char worktree);

// The records of `git status --porcelain=v1 -z` output, in git's order;
// nothing when the output is not a whole sequence of records: a record
// shorter than "XY P" or without the space, a rename without its original,
// a field not ended by NUL, an absolute path or one with a "." or ".."
// component.
std::optional<std::vector<StatusRecord>> status_records(std::string_view out);

}  // namespace sorvane::git
