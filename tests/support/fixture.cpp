/*
 * Builds the temporary file trees that tests work in and takes them down again. Relative names are
 * joined to the root made by the TempDir constructor, missing parents are created on the way, and
 * the absolute path comes back for use in later calls. A creation step that fails becomes an
 * exception carrying the errno text, while the lookup and removal helpers report through their
 * return value. The destructor passes the root to the same tree removal that tests can call
 * themselves.
 */
#include "fixture.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sorvane::testing {
namespace {

// The text comes from errno, so call this straight after the system call being checked.
void must(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Creates each prefix that ends just before a slash, so the last component is left alone:
// "/tmp/a/b" makes "/tmp" and "/tmp/a". Starting at index 1 skips the leading slash, whose prefix
// would be empty.
void make_parents(const std::string& path) {
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    const std::string prefix = path.substr(0, i);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) must(false, "mkdir " + prefix);
  }
}

}  // namespace

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // A TMPDIR that is unset, empty or relative falls back to /tmp, which keeps the root absolute.
  std::string templ = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/sorvane-test-XXXXXX";
  must(::mkdtemp(templ.data()) != nullptr, "mkdtemp");
  // Resolve symbolic links in the temp prefix so paths compare as the code sees them.
  char* real = ::realpath(templ.c_str(), nullptr);
  // With a null buffer realpath allocates its result, hence the free below. If it fails, the
  // unresolved name is kept.
  root_ = real ? real : templ;
  std::free(real);
}

TempDir::~TempDir() { remove_tree(root_); }

std::string TempDir::operator/(std::string_view rel) const { return root_ + "/" + std::string(rel); }

std::string TempDir::mkdir(std::string_view rel) const {
  const std::string p = *this / rel;
  // The added slash makes the last component count as a parent too, so it is created with the
  // others.
  make_parents(p + "/");
  return p;
}

std::string TempDir::write(std::string_view rel, std::string_view contents) const {
  const std::string p = *this / rel;
  make_parents(p);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  must(static_cast<bool>(out), "write " + p);
  return p;
}

std::string TempDir::write_sized(std::string_view rel, std::uint64_t bytes) const {
  std::string data(bytes, 'x');
  return write(rel, data);
}

std::string TempDir::script(std::string_view rel, std::string_view body) const {
  const std::string p = write(rel, "#!/bin/sh\n" + std::string(body) + "\n");
  must(::chmod(p.c_str(), 0755) == 0, "chmod " + p);
  return p;
}

std::string TempDir::symlink(std::string_view target, std::string_view rel) const {
  const std::string p = *this / rel;
  make_parents(p);
  // The target is stored exactly as given, not joined to the root; a relative one resolves from
  // the link's own folder, and it need not exist.
  must(::symlink(std::string(target).c_str(), p.c_str()) == 0, "symlink " + p);
  return p;
}

std::string TempDir::hardlink(std::string_view existing_rel, std::string_view rel) const {
  const std::string p = *this / rel;
  make_parents(p);
  must(::link((*this / existing_rel).c_str(), p.c_str()) == 0, "link " + p);
  return p;
}

void TempDir::set_mtime(std::string_view rel, std::int64_t secs) const {
  // An empty name means the root itself, and an absolute path is taken as it is;
  // GitFixture::stamp_gitdir passes paths of that second kind.
  const std::string p = rel.empty() ? root_ : (rel[0] == '/' ? std::string(rel) : *this / rel);
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(secs);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  must(::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW) == 0, "utimensat " + p);
}

ModeBitsEnforced::ModeBitsEnforced() {
  if (::geteuid() != 0) {
    ok_ = true;
    return;
  }
  // glibc applies these to every thread of the process, pool workers included.
  if (::setegid(65534) != 0) return;
  // The group is changed first because a process that has given up its root user id may no longer
  // change its group. If this second step fails, the group is put back and ok_ stays false.
  if (::seteuid(65534) != 0) {
    (void)::setegid(0);
    return;
  }
  ok_ = dropped_ = true;
}

ModeBitsEnforced::~ModeBitsEnforced() {
  // ok_ cannot be tested here, as it is also true for an ordinary user whose ids were never
  // changed. The user id returns first, since restoring the group needs root.
  if (!dropped_) return;
  (void)::seteuid(0);
  (void)::setegid(0);
}

std::string find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    // Skipping empty and relative entries keeps the result absolute.
    if (dir.empty() || dir[0] != '/') continue;
    const std::string p = dir + "/" + std::string(name);
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

// The first walk resets folder modes; the second goes depth first, because a folder can only be
// removed once it is empty. Success is judged by what is left at the path, so a path that never
// existed also gives true.
bool remove_tree(const std::string& path) {
  // Folders made unreadable by a test must become listable again first.
  ::nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int type, struct FTW*) {
        if (type == FTW_D || type == FTW_DNR) ::chmod(p, 0755);
        return 0;
      },
      32, FTW_PHYS);
  ::nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p) == 0 ? 0 : 0; }, 32,
      FTW_PHYS | FTW_DEPTH);
  struct stat st;
  return ::lstat(path.c_str(), &st) != 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::uint64_t du_bytes(const std::string& path) {
  // By its absolute name: a test may have put PATH on a folder of fake tools,
  // and a silent 0 would make a size comparison pass or fail for no reason.
  const std::string cmd = "/usr/bin/du -sxB1 -- '" + path + "' 2>/dev/null";
  FILE* f = ::popen(cmd.c_str(), "r");
  must(f != nullptr, "popen du");
  unsigned long long n = 0;
  // du prints the count before the path, so one number is enough. When du fails there is no number
  // to read, and the check after pclose throws.
  const bool read = std::fscanf(f, "%llu", &n) == 1;
  ::pclose(f);
  must(read, "du -sxB1 " + path);
  return n;
}

bool entry_exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace sorvane::testing
