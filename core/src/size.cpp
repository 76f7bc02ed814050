#include "sorvane/size.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string_view>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_reduce.h>

#include "base/dirents.h"
#include "base/fd.h"
#include "base/fs_meta.h"
#include "base/paths.h"

namespace sorvane {

namespace {

std::size_t shard_of(std::uint64_t dev, std::uint64_t ino) { return static_cast<std::size_t>((dev ^ ino) & 63u); }

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Fd open_folder(const std::string& path) {
  // A folder met in a listing is opened by its own name only: a symbolic
  // link put in its place since then fails with ELOOP instead of leading
  // the measurement elsewhere.
  return Fd(::open(path.c_str(), kFolderFlags));
}

// A path this long, plus one more name, might no longer fit in PATH_MAX.
constexpr std::size_t kAnchorAt = PATH_MAX - NAME_MAX - 2;

// Reads every entry of the open folder `fd` with one fstatat each and hands
// (name, metadata) to `on_child`. Returns the number of entries that could
// not be examined (a failed read of the listing itself counts once and ends it).
template <class F>
std::uint64_t stat_children(int fd, F&& on_child) {
  std::uint64_t errors = 0;
  const int rc = detail::for_each_dirent(fd, [&](std::string_view name, unsigned char) {
    struct stat st;
    // Names from getdents64 are NUL-terminated in the buffer already.
    if (::fstatat(fd, name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ++errors;
      return;
    }
    on_child(name, st);
  });
  if (rc != 0) ++errors;
  return errors;
}

}  // namespace

// An open folder that the folders below it are opened relative to, kept
// open while they are measured: without it a tree deeper than PATH_MAX
// could not be opened by path at all.
struct Sizer::Anchor {
  Fd fd;
};

struct Sizer::Records {
  std::mutex mu;
  std::vector<SizeRecord> list;
};

Sizer::Sizer(std::uint64_t dev, bool collect) : dev_(dev), state_(std::make_unique<State>()) {
  if (collect) state_->links = std::make_unique<std::array<LinkShard, kShards>>();
}

Result<Sizer, OsError> Sizer::create(const std::string& root, Links links) {
  struct stat st;
  if (::lstat(root.c_str(), &st) != 0) return fail(OsError::last());
  return Sizer(static_cast<std::uint64_t>(st.st_dev), links == Links::Collect);
}

std::uint64_t Sizer::account(std::uint64_t bytes, std::uint64_t dev, std::uint64_t ino,
                             std::uint64_t nlink) const {
  if (nlink < 2) return bytes;
  const std::size_t shard = shard_of(dev, ino);
  if (state_->links) {
    auto& s = (*state_->links)[shard];
    std::lock_guard lock(s.mu);
    s.map[DevIno{dev, ino}] = bytes;
    return 0;
  }
  auto& s = state_->seen[shard];
  std::lock_guard lock(s.mu);
  return s.set.insert(DevIno{dev, ino}).second ? bytes : 0;
}

std::uint64_t Sizer::dir(const Place& place, std::optional<DirMeta> meta, std::uint32_t depth,
                         bool searching, const Classifier* classify, Records* records) const {
  Fd owner = place.anchor ? Fd(::openat(place.anchor->fd.get(), place.rel.c_str(), kFolderFlags))
                          : open_folder(place.path);
  const int fd = owner.get();
  if (fd < 0) {
    state_->errors.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  if (!meta) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      state_->errors.fetch_add(1, std::memory_order_relaxed);
      return 0;
    }
    meta = DirMeta{static_cast<std::uint64_t>(st.st_dev), fs::allocated_bytes(st)};
  }
  // Another file system below the root counts for nothing, silently.
  if (meta->dev != dev_) return 0;

  struct Sub {
    Place place;
    Split split;
    DirMeta meta;
  };
  // Below this folder, names are opened relative to it once the path that
  // would be opened grows too long.
  std::shared_ptr<const Anchor> below = place.anchor;
  const std::string* base = place.anchor ? &place.rel : &place.path;
  bool anchored_here = false;
  if (base->size() >= kAnchorAt) {
    below = std::make_shared<const Anchor>(Anchor{std::move(owner)});
    anchored_here = true;
  }
  std::vector<Sub> subs;
  std::uint64_t total = meta->bytes;
  const std::uint64_t folder_dev = meta->dev;
  const std::uint64_t errors = stat_children(fd, [&](std::string_view name, const struct stat& st) {
    const auto dev = static_cast<std::uint64_t>(st.st_dev);
    if (!S_ISDIR(st.st_mode)) {
      total += account(fs::allocated_bytes(st), dev, static_cast<std::uint64_t>(st.st_ino),
                       static_cast<std::uint64_t>(st.st_nlink));
      return;
    }
    if (dev != folder_dev) return;  // a mount point: neither it nor anything below
    const DirMeta child_meta{dev, fs::allocated_bytes(st)};
    Split split = Split::Whole;
    if (searching) {
      Child c;
      c.name = std::string(name);
      c.is_dir = true;
      c.bytes = child_meta.bytes;
      c.dev = dev;
      c.ino = static_cast<std::uint64_t>(st.st_ino);
      c.nlink = 1;
      c.meta = child_meta;
      split = (*classify)(c, depth + 1);
    }
    Place sub{join_path(place.path, name), below, {}};
    if (below) sub.rel = anchored_here ? std::string(name) : join_path(place.rel, name);
    subs.push_back(Sub{std::move(sub), split, child_meta});
  });
  // The descriptor is closed before descending, so open descriptors stay
  // bounded by the pool's threads and by the depth over PATH_MAX, one per
  // anchor, not by the tree's depth.
  owner.reset();
  if (errors) state_->errors.fetch_add(errors, std::memory_order_relaxed);

  auto measure = [&](const Sub& s) -> std::uint64_t {
    const std::uint64_t b = dir(s.place, s.meta, depth + 1, s.split == Split::Search, classify, records);
    if (s.split == Split::Artifact && records) {
      std::lock_guard lock(records->mu);
      records->list.push_back(SizeRecord{s.place.path, b});
    }
    return b;
  };
  if (subs.size() == 1) {
    total += measure(subs.front());
  } else if (subs.size() > 1) {
    total += tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, subs.size(), 1), std::uint64_t{0},
        [&](const tbb::blocked_range<std::size_t>& r, std::uint64_t acc) {
          for (std::size_t i = r.begin(); i != r.end(); ++i) acc += measure(subs[i]);
          return acc;
        },
        [](std::uint64_t a, std::uint64_t b) { return a + b; });
  }
  return total;
}

SplitMeasure Sizer::measure_split(const std::string& path, const Classifier& classify) const {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    state_->errors.fetch_add(1, std::memory_order_relaxed);
    return {};
  }
  if (!S_ISDIR(st.st_mode))
    return {{}, account(fs::allocated_bytes(st), st.st_dev, st.st_ino, st.st_nlink)};

  Records records;
  SplitMeasure out;
  out.total = dir(Place{path, nullptr, {}}, std::nullopt, 0, true, &classify, &records);
  out.records = std::move(records.list);
  std::stable_sort(out.records.begin(), out.records.end(), [](const SizeRecord& a, const SizeRecord& b) {
    const int c = compare_paths(a.path, b.path);
    return c != 0 ? c < 0 : a.bytes < b.bytes;
  });
  return out;
}

std::uint64_t Sizer::size_of(const std::string& path) const {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    state_->errors.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  if (!S_ISDIR(st.st_mode)) return account(fs::allocated_bytes(st), st.st_dev, st.st_ino, st.st_nlink);
  // Every sub-folder would be answered Whole: nothing to ask, nothing to record.
  return dir(Place{path, nullptr, {}}, std::nullopt, 0, false, nullptr, nullptr);
}

LinkMap Sizer::take_links() {
  LinkMap out;
  if (!state_->links) return out;
  for (auto& s : *state_->links) {
    std::lock_guard lock(s.mu);
    if (out.empty()) {
      out.swap(s.map);
    } else {
      for (auto& kv : s.map) out.emplace(kv.first, kv.second);
      s.map.clear();
    }
  }
  return out;
}

namespace size {

Result<Listing, OsError> list_dir(const std::string& path, std::optional<DirMeta> meta) {
  const Fd owner = open_folder(path);
  const int fd = owner.get();
  if (fd < 0) return fail(OsError::last());
  if (!meta) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(OsError::last());
    meta = DirMeta{static_cast<std::uint64_t>(st.st_dev), fs::allocated_bytes(st)};
  }
  Listing out;
  out.dev = meta->dev;
  out.bytes = meta->bytes;
  out.errors = stat_children(fd, [&](std::string_view name, const struct stat& st) {
    Child c;
    c.name = std::string(name);
    c.is_dir = S_ISDIR(st.st_mode);
    c.bytes = fs::allocated_bytes(st);
    c.dev = static_cast<std::uint64_t>(st.st_dev);
    c.ino = static_cast<std::uint64_t>(st.st_ino);
    c.nlink = c.is_dir ? 1 : static_cast<std::uint64_t>(st.st_nlink);
    if (c.is_dir) {
      c.meta = DirMeta{c.dev, c.bytes};
      c.other_device = c.dev != out.dev;
    }
    out.children.push_back(std::move(c));
  });
  return out;
}

std::uint64_t allocated_size(const std::string& path) {
  auto sizer = Sizer::create(path);
  if (!sizer) return 0;
  return sizer->size_of(path);
}

std::vector<std::uint64_t> attribute_links(const std::vector<LinkMap>& maps) {
  std::unordered_set<DevIno, DevInoHash> given;
  std::vector<std::uint64_t> shares;
  shares.reserve(maps.size());
  for (const auto& m : maps) {
    std::uint64_t share = 0;
    for (const auto& [key, bytes] : m)
      if (given.insert(key).second) share += bytes;
    shares.push_back(share);
  }
  return shares;
}

}  // namespace size
}  // namespace sorvane
