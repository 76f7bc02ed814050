#pragma once
// The one fixture builder: temporary folders the test owns, files with
// chosen contents and times, symbolic and hard links, fake tools on an
// isolated PATH. Git repositories are built on top of it (fixture_git.h).
// Everything lives below the temporary root and is removed with it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::testing {

class TempDir {
 public:
  TempDir();   // mkdtemp under $TMPDIR (or /tmp)
  ~TempDir();  // removes the whole tree, never following symbolic links
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return root_; }
  // root/rel, without creating anything.
  std::string operator/(std::string_view rel) const;

  // Creates the folder and its parents; returns its absolute path.
  std::string mkdir(std::string_view rel) const;
  // Writes a file (parents created); returns its absolute path.
  std::string write(std::string_view rel, std::string_view contents = {}) const;
  // A file of `bytes` bytes of real data (not sparse), so it allocates blocks.
  std::string write_sized(std::string_view rel, std::uint64_t bytes) const;
  // An executable script with the given body after a "#!/bin/sh" line.
  std::string script(std::string_view rel, std::string_view body) const;
  std::string symlink(std::string_view target, std::string_view rel) const;
  std::string hardlink(std::string_view existing_rel, std::string_view rel) const;
  // Sets access and modification time (Unix seconds) without following links.
  void set_mtime(std::string_view rel, std::int64_t unix_secs) const;

 private:
  std::string root_;
};

// While it lives, mode bits deny this process access as they would a user:
// a root process drops its effective ids to nobody (65534) for the whole
// process and takes them back on destruction. Files the test reads must be
// reachable by others (TempDir's own root is 0700: open it up first).
class ModeBitsEnforced {
 public:
  ModeBitsEnforced();
  ~ModeBitsEnforced();
  ModeBitsEnforced(const ModeBitsEnforced&) = delete;
  ModeBitsEnforced& operator=(const ModeBitsEnforced&) = delete;
  // False when a root process could not drop its ids (then skip the test).
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  bool dropped_ = false;
};

// Absolute path of a program on the real PATH ("" when missing), for tests
// that place real tools (git, sh) beside fake ones on an isolated PATH.
std::string find_program(std::string_view name);

// Removes a tree without following links; true when it is gone.
bool remove_tree(const std::string& path);

// True when something is at `path`; a symbolic link counts itself, not
// its target.
bool entry_exists(const std::string& path);

// Reads a whole file ("" when it cannot be read).
std::string read_file(const std::string& path);

// Allocated bytes of a tree as `du -sxB1` counts them, for comparisons.
std::uint64_t du_bytes(const std::string& path);

}  // namespace sorvane::testing
