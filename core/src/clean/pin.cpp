/*
 * Ties a cleanup target to the folders that led to it by keeping a descriptor, device number and
 * inode number for each folder from "/" to its parent. Pin::open builds this chain and records the
 * target's own metadata; the re-checks then work through the held descriptors, and walk measures
 * the target the same way. A pin does not prevent a rename, it only lets one be noticed:
 * still_same looks every name up again and compares identities, so it belongs directly before the
 * action.
 */
#include "sorvane/clean/pin.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/fs_meta.h"
#include "base/os_error.h"
#include "base/paths.h"
#include "base/read_file.h"
#include "base/utf8.h"
#include "last_component.h"

namespace sorvane::clean {

namespace {

// A folder held only for lookups below it and for its identity; search
// permission is enough, as for a path lookup.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Opened {
  std::string path;
  Fd fd;
  struct stat st {};
};

// Opens every folder from "/" to `folder` without following a link; the
// failing folder's path on error.
Result<std::vector<Opened>, std::string> open_chain(std::string_view folder) {
  std::vector<Opened> chain;
  Opened root{"/", Fd(::open("/", kFolderFlags)), {}};
  if (!root.fd.ok() || ::fstat(root.fd.get(), &root.st) != 0) return fail(std::string("/"));
  chain.push_back(std::move(root));
  const auto comps = path_components(folder);
  for (std::size_t i = 1; i < comps.size(); ++i) {
    const std::string at = join_path(chain.back().path, comps[i]);
    // Each name is looked up in the folder opened one step earlier, so a rename higher up cannot
    // divert the rest of the chain. With O_PATH, O_NOFOLLOW alone would open a link itself;
    // O_DIRECTORY turns that into an error.
    Opened next{at, Fd(::openat(chain.back().fd.get(), std::string(comps[i]).c_str(), kFolderFlags)), {}};
    if (!next.fd.ok() || ::fstat(next.fd.get(), &next.st) != 0 || !S_ISDIR(next.st.st_mode)) return fail(at);
    chain.push_back(std::move(next));
  }
  return chain;
}

std::string replaced_folder(std::string_view folder) {
  return fmt::format("its folder {} was replaced while it was re-checked", lossy_utf8(folder));
}

constexpr const char* kReplaced = "it was replaced while it was re-checked";

// Inode numbers are unique only within one device, so both must match.
bool same(const struct stat& a, dev_t dev, ino_t ino) { return a.st_dev == dev && a.st_ino == ino; }

}  // namespace

Result<Pin, std::string> Pin::open(std::string_view path, bool require_folder,
                                   const std::optional<std::string>& expected_parent) {
  if (auto r = recheck::real_target(path, require_folder, expected_parent); !r) return fail(std::move(r).error());
  const auto name = last_component(path);
  const std::string written = parent_path(path);
  if (!name || written.empty()) return fail(std::string("has no parent folder"));
  // With an expected parent, the chain follows that resolved folder and not the path as written.
  // For /w/link/x with the expected parent /data/real, the chain is /, /data, /data/real, the name
  // is x, and `written` is /w/link.
  const std::string folder = expected_parent ? *expected_parent : written;
  if (folder.empty() || folder[0] != '/') return fail(std::string("has no parent folder"));

  // A change in the moment since real_target passed: say what real_target
  // says now, or that a folder was replaced.
  const auto changed = [&](std::string fallback) -> Result<Pin, std::string> {
    if (auto r = recheck::real_target(path, require_folder, expected_parent); !r) return fail(std::move(r).error());
    return fail(std::move(fallback));
  };

  auto chain = open_chain(folder);
  if (!chain) return changed(replaced_folder(chain.error()));
  Pin pin;
  pin.path_ = std::string(path);
  pin.name_ = std::string(*name);
  // Descriptor and identity come from the same open folder, so they cannot disagree. The pin owns
  // the descriptors from here on.
  for (auto& o : *chain) pin.chain_.push_back({std::move(o.path), std::move(o.fd), o.st.st_dev, o.st.st_ino});

  // The target is looked up in the pinned parent without following a link, which lets the symlink
  // test below see the link itself.
  if (::fstatat(pin.parent_fd(), pin.name_.c_str(), &pin.st_, AT_SYMLINK_NOFOLLOW) != 0) {
    const int err = errno;
    if (err == ENOENT) return fail(std::string("no longer exists"));
    return fail(fmt::format("cannot inspect it: {}", OsError{err}.text()));
  }
  if (S_ISLNK(pin.st_.st_mode)) return fail(std::string("is now a symlink"));
  if (require_folder && !S_ISDIR(pin.st_.st_mode)) return fail(std::string("is no longer a folder"));

  if (!paths_equal(written, folder)) {
    // The path as written goes through a link to the planned folder: it must
    // still lead to the folder just pinned.
    struct stat through {};
    if (::stat(written.c_str(), &through) != 0 || !same(through, pin.chain_.back().dev, pin.chain_.back().ino)) {
      return changed(replaced_folder(written));
    }
    // Set only when the written path differs from the pinned one, so still_same repeats this
    // lookup just for pins that need it.
    pin.written_parent_ = written;
  }
  return pin;
}

bool Pin::is_folder() const { return S_ISDIR(st_.st_mode); }

std::uint64_t Pin::own_bytes() const { return fs::allocated_bytes(st_); }

// Returns -1 for a folder outside the chain, the target included. The descriptor stays owned by
// the pin and must not be closed by the caller.
int Pin::folder_fd(std::string_view folder) const {
  for (const auto& f : chain_) {
    if (paths_equal(f.path, folder)) return f.fd.get();
  }
  return -1;
}

std::optional<std::string> Pin::handle(std::string_view folder) const {
  const int fd = folder_fd(folder);
  if (fd < 0) return std::nullopt;
  // Uses the process number and not /proc/self, because a child process such as git would resolve
  // "self" to its own descriptors. The path works only while this pin is alive.
  return fmt::format("/proc/{}/fd/{}", ::getpid(), fd);
}

// Lists the chain's folders strictly below `top`, outermost first. The target is not among them,
// as the chain ends at its parent.
std::vector<std::pair<std::string, int>> Pin::folders_below(std::string_view top) const {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& f : chain_) {
    if (strictly_below(f.path, top)) out.emplace_back(f.path, f.fd.get());
  }
  return out;
}

// Starts again from "/" and goes by name, because the held descriptors would follow a renamed
// folder and so hide the change. An open that fails leaves a bad descriptor, which makes the next
// step refuse.
recheck::Check Pin::still_same() const {
  Fd at(::open("/", kFolderFlags));
  for (std::size_t i = 1; i < chain_.size(); ++i) {
    const Folder& f = chain_[i];
    struct stat st {};
    Fd next(at.ok() ? ::openat(at.get(), std::string(file_name(f.path)).c_str(), kFolderFlags) : -1);
    if (!next.ok() || ::fstat(next.get(), &st) != 0 || !same(st, f.dev, f.ino)) return fail(replaced_folder(f.path));
    at = std::move(next);
  }
  if (written_parent_) {
    struct stat through {};
    if (::stat(written_parent_->c_str(), &through) != 0 || !same(through, chain_.back().dev, chain_.back().ino)) {
      return fail(replaced_folder(*written_parent_));
    }
  }
  struct stat now {};
  if (!at.ok() || ::fstatat(at.get(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !same(now, dev(), ino())) {
    return fail(std::string(kReplaced));
  }
  return Unit{};
}

std::optional<std::string> open_folder_path(int fd) {
  const std::string link = fmt::format("/proc/self/fd/{}", fd);
  char buf[PATH_MAX + 1];
  const ssize_t n = ::readlink(link.c_str(), buf, PATH_MAX);
  // readlink adds no terminator, hence the explicit length below. The kernel marks a removed
  // folder with the suffix " (deleted)"; a live folder whose name ends that way gives no result
  // either.
  if (n <= 0 || buf[0] != '/') return std::nullopt;
  std::string now(buf, static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (now.size() >= kDeleted.size() && now.compare(now.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    return std::nullopt;
  }
  return now;
}

// Prefers the parent's present path, which follows a rename, and falls back to the path recorded
// when the pin was opened.
std::string Pin::origin() const {
  return join_path(open_folder_path(parent_fd()).value_or(chain_.back().path), name_);
}

Result<std::uint64_t, std::string> Pin::walk(recheck::NestedGit nested) const {
  if (!is_folder()) return own_bytes();
  // Opened for reading this time, since an O_PATH descriptor cannot list entries.
  Fd fd(::openat(parent_fd(), name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened {};
  if (!fd.ok() || ::fstat(fd.get(), &opened) != 0) {
    // These three errors mean that something other than the pinned folder now stands at the name;
    // the rest, such as a denied permission, are reported as unreadable.
    if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) return fail(std::string(kReplaced));
    return fail(fmt::format("part of it can't be read ({}: {})", lossy_utf8(path_), OsError::last().text()));
  }
  // The name was looked up a second time, so the opened folder must be matched against the pinned
  // identity before it is measured.
  if (!same(opened, dev(), ino())) return fail(std::string(kReplaced));
  struct stat parent {};
  if (::fstat(parent_fd(), &parent) != 0) {
    return fail(fmt::format("cannot inspect its folder: {}", OsError::last().text()));
  }
  return recheck::detail::walk_open(std::move(fd), opened, parent.st_dev, path_, origin(), nested,
                                    fs::read_file(recheck::kMountTable));
}

}  // namespace sorvane::clean
