/*
 * Decides, just before a path is acted on, whether it may be touched, and measures how much disk
 * space it holds. The first checks look at the spelling of the path and at what its parent
 * resolves to; real_target then looks at what is on disk now. walk_checked goes through the whole
 * tree by descriptors and refuses at the first mount, nested git checkout, change or unreadable
 * entry, giving a byte total only if nothing was refused. measure_dir is the lenient counterpart:
 * it reports a partial size where the walk would fail. Failures carry a phrase meant for the user.
 */
#include "sorvane/clean/recheck.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/dirents.h"
#include "base/fs_meta.h"
#include "base/os_error.h"
#include "base/paths.h"
#include "base/read_file.h"
#include "base/utf8.h"
#include "sorvane/size.h"

namespace sorvane::clean::recheck {

namespace {

Check pass() { return Unit{}; }

}  // namespace

// Works on the spelling alone, except that home may be resolved. The path needs at least four
// components counting the root: "/srv/data" has three and is refused, "/srv/data/x" has four and
// passes.
Check lexically_protected(std::string_view path, std::string_view home) {
  if (path.empty() || path[0] != '/') return fail(std::string("not a plain absolute path"));
  const auto comps = path_components(path);
  for (auto c : comps) {
    if (c == "..") return fail(std::string("not a plain absolute path"));
  }
  // The first component is the root "/".
  if (comps.size() < 4) return fail(std::string("refusing to touch a top-level folder"));
  if (!home.empty()) {
    // True when home is the path itself or lies under it. The second try with the resolved home
    // catches a home that is reached through a symlink.
    bool above = at_or_below(home, path);
    if (!above) {
      auto canon = fs::canonical(home);
      above = canon.ok() && at_or_below(*canon, path);
    }
    if (above) return fail(std::string("refusing to touch your home folder or a folder above it"));
  }
  return pass();
}

// Applies the lexical rules twice: to the path as given, and to its name joined to the resolved
// parent. With /srv/a/link pointing to "/", the path /srv/a/link/etc passes the first time but
// becomes /etc and is refused the second time. The last component itself is not resolved.
Check protected_path(std::string_view path, std::string_view home) {
  if (auto r = lexically_protected(path, home); !r) return r;
  const std::string_view name = file_name(path);
  if (name.empty()) return pass();
  const std::string parent = parent_path(path);
  if (parent.empty()) return pass();
  auto resolved = fs::canonical(parent);
  // An unresolvable parent passes here; real_target is the check that reports it as an error.
  if (!resolved) return pass();
  const std::string through = join_path(*resolved, name);
  if (!paths_equal(through, path)) return lexically_protected(through, home);
  return pass();
}

// Confirms that the entry still exists, is no symlink and is still reached through the same
// folder. Without expected_parent the parent must resolve to its own spelling, so a symlink
// anywhere above the entry fails the check.
Check real_target(std::string_view path, bool require_folder,
                  const std::optional<std::string>& expected_parent) {
  auto st = fs::lstat_path(path);
  if (!st) {
    if (st.error().code == ENOENT) return fail(std::string("no longer exists"));
    return fail(fmt::format("cannot inspect it: {}", st.error().text()));
  }
  // Tested before the folder rule, since lstat reports a link as a non-folder and the message
  // would then hide the real cause.
  if (S_ISLNK(st->st_mode)) return fail(std::string("is now a symlink"));
  if (require_folder && !S_ISDIR(st->st_mode)) return fail(std::string("is no longer a folder"));
  const std::string parent = parent_path(path);
  if (file_name(path).empty() || parent.empty()) return fail(std::string("has no parent folder"));
  auto resolved = fs::canonical(parent);
  if (!resolved) return fail(fmt::format("cannot resolve its folder: {}", resolved.error().text()));
  const std::string& want = expected_parent ? *expected_parent : parent;
  if (!paths_equal(*resolved, want)) {
    return fail(fmt::format("its folder now resolves to {} (a symlink changed)", lossy_utf8(*resolved)));
  }
  return pass();
}

namespace detail {

// Undoes the octal escapes the kernel uses in mount tables: "\040" gives 0*64 + 4*8 + 0 = 32, a
// space. A first digit above 3 would not fit in a byte, so such a sequence, like an incomplete
// one, is copied as it stands.
std::string decode_mount_point(std::string_view field) {
  std::string bytes;
  bytes.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto oct = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
    if (field[i] == '\\' && i + 3 < field.size() && oct(i + 1) && oct(i + 2) && oct(i + 3) &&
        field[i + 1] <= '3') {
      bytes.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                        (field[i + 3] - '0')));
      i += 3;
    } else {
      bytes.push_back(field[i]);
    }
  }
  return bytes;
}

// Returns the first mount point at or below either spelling of the path. For path /srv/a, the line
// "36 35 98:0 / /srv/a/b rw" gives /srv/a/b. A mount on the path itself counts too.
std::optional<std::string> mount_inside(std::string_view mountinfo, std::string_view path,
                                        std::string_view canonical_path) {
  std::size_t pos = 0;
  while (pos < mountinfo.size()) {
    std::size_t end = mountinfo.find('\n', pos);
    if (end == std::string_view::npos) end = mountinfo.size();
    std::string_view line = mountinfo.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> fields;
    std::size_t f = 0;
    // The mount point is the fifth field, so splitting stops there; shorter lines are skipped.
    while (fields.size() < 5) {
      const std::size_t sp = line.find(' ', f);
      if (sp == std::string_view::npos) {
        fields.push_back(line.substr(f));
        break;
      }
      fields.push_back(line.substr(f, sp - f));
      f = sp + 1;
    }
    if (fields.size() < 5) continue;
    const std::string mp = decode_mount_point(fields[4]);
    if (at_or_below(mp, path) || (!canonical_path.empty() && at_or_below(mp, canonical_path))) {
      return mp;
    }
  }
  return std::nullopt;
}

// Takes over the top descriptor and returns the allocated bytes below it, including the folder
// itself. shown is used in messages and in the mount lookup; canonical is there because the
// kernel's table lists resolved names.
Result<std::uint64_t, std::string> walk_open(Fd top, const struct stat& top_st, dev_t parent_dev,
                                             std::string_view shown, std::string_view canonical, NestedGit nested,
                                             const std::optional<std::string>& mountinfo) {
  const dev_t dev = top_st.st_dev;
  std::uint64_t total = fs::allocated_bytes(top_st);
  if (parent_dev != dev) return fail(std::string("it is a separate mounted filesystem"));

  // Device numbers alone are not enough: a bind mount from the same filesystem keeps the same
  // number. The table is therefore required, and a missing one is a refusal.
  if (!mountinfo) return fail(std::string("cannot read /proc/self/mountinfo to rule out mounts inside"));
  if (auto mp = mount_inside(*mountinfo, shown, canonical)) {
    return fail(fmt::format("a filesystem is mounted inside ({})", lossy_utf8(*mp)));
  }

  // Every folder is opened relative to its parent's descriptor without
  // following a link, and must be the very folder its entry showed: a folder
  // swapped during the walk can't lead it elsewhere. Pending folders keep
  // their parent open, so at most about one descriptor per level is held.
  struct Pending {
    std::shared_ptr<const Fd> parent;
    std::string name;
    std::string shown;
    std::string rel;  // relative to the walked folder
    ino_t ino = 0;
  };
  std::vector<Pending> stack;
  // Files with several names, by device and inode, so their blocks count once: two names for one 8
  // KiB file add 8 KiB, not 16.
  std::set<std::pair<dev_t, ino_t>> links;
  const auto unreadable = [](std::string_view p, int err) {
    return fmt::format("part of it can't be read ({}: {})", lossy_utf8(p), OsError{err}.text());
  };

  // Lists one open folder, counting its entries and pushing its subfolders.
  const auto list = [&](std::shared_ptr<const Fd> self, const std::string& at,
                        const std::string& rel) -> Result<Unit, std::string> {
    // The callback can only say stop, so the reason is kept here and looked at before rc.
    std::optional<std::string> refused;
    const auto refuse = [&refused](std::string why) {
      refused = std::move(why);
      return false;
    };
    const int rc = sorvane::detail::for_each_dirent(self->get(), [&](std::string_view name, unsigned char) -> bool {
      const std::string child = join_path(at, name);
      const std::string child_rel = rel.empty() ? std::string(name) : join_path(rel, name);
      // AllowTop accepts a .git directly in the walked folder, where rel is still empty, and
      // refuses one deeper down. A .git file counts as well as a .git folder.
      if (nested != NestedGit::Allow && name == ".git" && !(nested == NestedGit::AllowTop && rel.empty())) {
        return refuse(fmt::format("it contains a git checkout ({} inside)", lossy_utf8(child_rel)));
      }
      struct stat st {};
      // name.data() is used as a C string, so for_each_dirent must hand out terminated names.
      if (::fstatat(self->get(), name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return refuse(unreadable(child, errno));
      }
      if (!S_ISDIR(st.st_mode) && st.st_nlink >= 2) {
        if (links.emplace(st.st_dev, st.st_ino).second) total += fs::allocated_bytes(st);
        return true;
      }
      // A subfolder's own blocks are added here, from its entry; the top folder's were added at
      // the start, so neither is counted twice.
      total += fs::allocated_bytes(st);
      if (S_ISDIR(st.st_mode)) {
        // Also catches a mount made after the table was read.
        if (st.st_dev != dev) {
          return refuse(fmt::format("another filesystem is mounted inside ({})", lossy_utf8(child)));
        }
        stack.push_back({self, std::string(name), child, child_rel, st.st_ino});
      }
      return true;
    });
    if (refused) return fail(std::move(*refused));
    if (rc != 0) return fail(unreadable(at, rc));
    return Unit{};
  };

  if (auto r = list(std::make_shared<const Fd>(std::move(top)), std::string(shown), std::string()); !r) {
    return fail(std::move(r).error());
  }
  while (!stack.empty()) {
    Pending cur = std::move(stack.back());
    stack.pop_back();
    Fd fd(::openat(cur.parent->get(), cur.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) return fail(unreadable(cur.shown, errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(unreadable(cur.shown, errno));
    // An inode number identifies a folder only within one filesystem, so the device is compared as
    // well.
    if (st.st_ino != cur.ino || st.st_dev != dev) {
      return fail(fmt::format("part of it changed while it was measured ({})", lossy_utf8(cur.shown)));
    }
    // Lets go of the parent before going deeper. If this was its last pending subfolder, the
    // parent's descriptor closes now and not after the whole subtree.
    cur.parent.reset();
    if (auto r = list(std::make_shared<const Fd>(std::move(fd)), cur.shown, cur.rel); !r) {
      return fail(std::move(r).error());
    }
  }
  return total;
}

Result<std::uint64_t, std::string> walk_checked_with(std::string_view path, NestedGit nested,
                                                     const std::optional<std::string>& mountinfo) {
  auto top = fs::lstat_path(path);
  if (!top) return fail(fmt::format("cannot inspect it: {}", top.error().text()));
  // Starts as the path's own device, so a path without a name or parent is not mistaken for a
  // mount.
  dev_t parent_dev = top->st_dev;
  if (!file_name(path).empty()) {
    const std::string parent = parent_path(path);
    struct stat pst {};
    if (!parent.empty()) {
      // stat follows links on purpose: what counts is the device of the folder the parent leads
      // to.
      if (::stat(parent.c_str(), &pst) != 0) {
        return fail(fmt::format("cannot inspect its folder: {}", OsError{errno}.text()));
      }
      parent_dev = pst.st_dev;
    }
  }
  Fd fd(::open(std::string(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened {};
  if (!fd.ok() || ::fstat(fd.get(), &opened) != 0) {
    return fail(fmt::format("part of it can't be read ({}: {})", lossy_utf8(path), OsError{errno}.text()));
  }
  // The path was looked up twice, by lstat and by open; a different device or inode means it was
  // replaced in between.
  if (opened.st_dev != top->st_dev || opened.st_ino != top->st_ino) {
    return fail(fmt::format("part of it changed while it was measured ({})", lossy_utf8(path)));
  }
  auto canon = fs::canonical(path);
  return walk_open(std::move(fd), opened, parent_dev, path, canon ? *canon : std::string(), nested, mountinfo);
}

}  // namespace detail

Result<std::uint64_t, std::string> walk_checked(std::string_view path, NestedGit nested) {
  // The mount table is read afresh on each call, so mounts made since an earlier check are seen.
  return detail::walk_checked_with(path, nested, fs::read_file(kMountTable));
}

std::optional<Measured> measure_dir(std::string_view path) {
  const std::string p(path);
  // Creating the Sizer reads the path's own metadata and fails without it.
  auto sizer = Sizer::create(p);
  if (!sizer) return std::nullopt;
  // Keeps each child whole, because only the total is wanted.
  const auto whole = [](const Child&, std::uint32_t) { return Split::Whole; };
  Measured m;
  m.bytes = sizer->measure_split(p, whole).total;
  // Read after measuring, since it is the measuring that runs into the errors.
  m.partial = sizer->errors() > 0;
  return m;
}

}  // namespace sorvane::clean::recheck
