/*
 * Walks folder trees in parallel and hands each folder it could list to a visitor callback. walk()
 * starts one task per root; visit_dir lists a folder, calls the visitor, then adds a task per
 * sub-folder to the same group. The tasks share one WalkState, whose counters become the returned
 * WalkStats. set_skip_paths has to run before WalkOptions::defaults() for its paths to count,
 * because defaults() copies them at that moment.
 */
#include "sorvane/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

#include <oneapi/tbb/task_group.h>

#include "base/dirents.h"
#include "base/fd.h"
#include "base/fs_meta.h"
#include "base/paths.h"

namespace sorvane {

namespace {

// Home-folder trees that hold tools' data, dependencies or media, never
// projects worth discovering. Order matters to nobody but is kept stable.
const std::vector<std::string> kSkipNames = {
    ".git",        "node_modules", ".venv",      "venv",       "target",          ".next",
    ".nuxt",       ".svelte-kit",  ".turbo",     ".gradle",    "Pods",            "DerivedData",
    "__pycache__", "Library",      ".Trash",     "Applications", "Movies",        "Music",
    "Pictures",    ".cache",       ".npm",       ".pnpm-store", ".yarn",          ".bun",
    ".cargo",      ".rustup",      ".ollama",    ".lmstudio",  ".docker",         ".orbstack",
    ".gem",        ".m2",          ".android",   ".local",     ".vscode",         ".cursor",
    ".Spotlight-V100"};

// The first caller fills g_skip_paths and then raises g_skip_set with release order. A reader that
// sees true through the acquire load also sees the finished vector, which is not changed
// afterwards, so reading needs no lock.
std::once_flag g_skip_once;
std::vector<std::string> g_skip_paths;
std::atomic<bool> g_skip_set{false};

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::Dir;
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISLNK(mode)) return EntryKind::Symlink;
  return EntryKind::Other;
}

// Whether the folder being opened is a root (opened as given) or one the
// walk met as a sub-folder entry (never through a symbolic link).
enum class Origin { Root, Child };

Result<std::vector<Entry>, OsError> list_folder(const std::string& dir, Origin origin,
                                                const WalkOptions* options) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  // If a sub-folder is swapped for a symbolic link after its parent was listed, the open fails
  // instead of leading the walk out of the tree.
  if (origin == Origin::Child) flags |= O_NOFOLLOW;
  const Fd owner((options && options->open_folder) ? options->open_folder(dir.c_str(), flags)
                                                    : ::open(dir.c_str(), flags));
  const int fd = owner.get();
  if (fd < 0) return fail(OsError::last());

  std::vector<Entry> entries;
  // A read error part-way keeps what was read: the listing is best effort.
  detail::for_each_dirent(fd, [&](std::string_view name, unsigned char type) {
    EntryKind kind;
    switch (type) {
      case DT_DIR: kind = EntryKind::Dir; break;
      case DT_REG: kind = EntryKind::File; break;
      case DT_LNK: kind = EntryKind::Symlink; break;
      case DT_UNKNOWN: {
        // Some file systems report no type; only then is an entry stat'ed.
        struct stat st;
        // Leaving the callback here drops just this entry; the rest of the listing goes on. The
        // name is copied because fstatat needs a terminating null, which a string_view does not
        // promise.
        if (::fstatat(fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        kind = kind_of_mode(st.st_mode);
        break;
      }
      default: kind = EntryKind::Other; break;
    }
    entries.push_back(Entry{std::string(name), kind});
  });
  return entries;
}

// Lives on the stack of walk() and is reached by reference from the tasks, so it must stay alive
// until group.wait() returns. The counters can use relaxed order because they are read after that
// wait.
struct WalkState {
  const WalkOptions& options;
  const walk::Visitor& visitor;
  const Progress& progress;
  tbb::task_group& group;
  std::atomic<std::uint64_t> folders{0};
  std::atomic<std::uint64_t> permission_denied{0};
  std::atomic<std::uint64_t> other_errors{0};
};

bool is_skip_path(const WalkOptions& options, std::string_view path) {
  for (const auto& p : options.skip_paths)
    if (paths_equal(path, p)) return true;
  return false;
}

// Refuses ".git" even when skip_names was replaced by a list without it. Links to folders have
// kind Symlink, so they are not followed either.
bool enters(const WalkOptions& options, const Entry& e) {
  if (e.kind != EntryKind::Dir) return false;
  if (e.name == ".git") return false;
  for (const auto& n : options.skip_names)
    if (e.name == n) return false;
  return true;
}

// Runs as a task, so several calls, and with them several visitor calls, can overlap. A folder
// that cannot be listed is counted by cause and its subtree is left out.
void visit_dir(WalkState& st, const std::string& dir, std::uint32_t depth, Origin origin) {
  auto listed = list_folder(dir, origin, &st.options);
  if (!listed) {
    const int code = listed.error().code;
    if (code == ENOENT) return;  // vanished since its parent was listed
    if (code == EACCES || code == EPERM)
      st.permission_denied.fetch_add(1, std::memory_order_relaxed);
    else
      st.other_errors.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  st.folders.fetch_add(1, std::memory_order_relaxed);
  st.progress.advance(1);

  const std::vector<Entry>& entries = listed.value();
  // Called before the sub-folders are queued, so the visitor has finished with a folder before it
  // sees that folder's descendants.
  st.visitor(dir, depth, entries);

  // Roots have depth 0. With max_depth 8, a folder at depth 8 is still listed and visited, but its
  // sub-folders are not opened.
  if (depth >= st.options.max_depth) return;
  for (const auto& e : entries) {
    if (!enters(st.options, e)) continue;
    std::string path = join_path(dir, e.name);
    if (is_skip_path(st.options, path)) continue;
    // The path moves into the task because the loop's local is gone by the time the task runs.
    st.group.run([&st, path = std::move(path), depth] { visit_dir(st, path, depth + 1, Origin::Child); });
  }
}

}  // namespace

WalkOptions WalkOptions::defaults() {
  WalkOptions o;
  o.skip_names = kSkipNames;
  if (const auto* p = walk::skip_paths()) o.skip_paths = *p;
  o.max_depth = 8;
  return o;
}

namespace walk {

const std::vector<std::string>& default_skip_names() { return kSkipNames; }

bool is_default_skip_name(std::string_view name) {
  return std::find(kSkipNames.begin(), kSkipNames.end(), name) != kSkipNames.end();
}

WalkStats walk(const std::vector<std::string>& roots, const WalkOptions& options, const Progress& progress,
               const Visitor& visitor) {
  tbb::task_group group;
  WalkState st{options, visitor, progress, group};
  for (const auto& root : roots) {
    if (is_skip_path(options, root)) continue;
    group.run([&st, root] { visit_dir(st, root, 0, Origin::Root); });
  }
  group.wait();
  return WalkStats{st.folders.load(), st.permission_denied.load(), st.other_errors.load()};
}

// Lists one folder without a walk. It opens as a root does, so a symbolic link given as dir is
// followed, and no open_folder hook applies.
Result<std::vector<Entry>, OsError> read_entries(const std::string& dir) {
  return list_folder(dir, Origin::Root, nullptr);
}

// The first call wins for the life of the process; later lists are dropped without a sign.
void set_skip_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> canonical;
  canonical.reserve(paths.size());
  for (const auto& p : paths) canonical.push_back(fs::canonical_or_same(p));
  std::call_once(g_skip_once, [&] {
    g_skip_paths = std::move(canonical);
    g_skip_set.store(true, std::memory_order_release);
  });
}

// Null until set_skip_paths has finished. The pointer stays valid afterwards because the vector is
// a global that is not modified again.
const std::vector<std::string>* skip_paths() {
  return g_skip_set.load(std::memory_order_acquire) ? &g_skip_paths : nullptr;
}

}  // namespace walk
}  // namespace sorvane
