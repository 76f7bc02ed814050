#pragma once
// How much disk a file or tree really occupies: allocated bytes (st_blocks *
// 512, folders included), each hard-linked file once per Sizer, nothing on
// another device than the measured root, symbolic links never followed.
// Sub-folders are measured in parallel on the oneTBB pool.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/os_error.h"
#include "base/result.h"

namespace sorvane {

struct DevIno {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool operator==(const DevIno&) const = default;
};

struct DevInoHash {
  std::size_t operator()(const DevIno& k) const noexcept {
    return static_cast<std::size_t>((k.ino * 0x9E3779B97F4A7C15ull) ^ (k.dev + (k.dev << 29)));
  }
};

// Allocated bytes of each file with several hard links, by (device, inode).
using LinkMap = std::unordered_map<DevIno, std::uint64_t, DevInoHash>;

// A folder's device and own allocated size, read once by its parent's
// listing and passed on so the folder's own listing need not read it again.
struct DirMeta {
  std::uint64_t dev = 0;
  std::uint64_t bytes = 0;
};

struct Child {
  std::string name;          // raw bytes
  bool is_dir = false;       // by its own type: a link to a folder is not one
  bool other_device = false; // folders only: a mount point
  std::uint64_t bytes = 0;
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::uint64_t nlink = 1;   // folders record 1
  std::optional<DirMeta> meta;  // folders only
};

struct Listing {
  std::vector<Child> children;  // in the kernel's order
  std::uint64_t dev = 0;
  std::uint64_t bytes = 0;   // the folder's own allocation
  std::uint64_t errors = 0;  // entries that could not be examined
};

// The classifier's answer for one sub-folder.
enum class Split : std::uint8_t {
  Search = 0,    // measure it and ask again for each of its sub-folders
  Whole = 1,     // measure its whole tree without asking below it
  Artifact = 2,  // as Whole, and record (its path, its bytes)
};

// Given a sub-folder on the root's device and its depth below the measured
// folder (1 for the measured folder's own sub-folders). Called concurrently.
using Classifier = std::function<Split(const Child& child, std::uint32_t depth)>;

struct SizeRecord {
  std::string path;
  std::uint64_t bytes = 0;
  bool operator==(const SizeRecord&) const = default;
};

struct SplitMeasure {
  std::vector<SizeRecord> records;  // sorted by path (component-wise), then bytes
  std::uint64_t total = 0;
};

class Sizer {
 public:
  // How files with several links are counted.
  enum class Links {
    // Once over everything this Sizer measures.
    Once,
    // In no total: they are kept for take_links so a caller can give each
    // to exactly one item.
    Collect,
  };
  // Fails when the root's metadata cannot be read.
  static Result<Sizer, OsError> create(const std::string& root, Links links = Links::Once);

  std::uint64_t size_of(const std::string& path) const;
  SplitMeasure measure_split(const std::string& path, const Classifier& classify) const;
  // Drains the collected links; empty in plain mode.
  LinkMap take_links();

  // Objects that could not be examined so far; read after measuring.
  std::uint64_t errors() const { return state_->errors.load(std::memory_order_relaxed); }
  std::uint64_t dev() const { return dev_; }

 private:
  static constexpr std::size_t kShards = 64;
  struct alignas(64) SeenShard {
    std::mutex mu;
    std::unordered_set<DevIno, DevInoHash> set;
  };
  struct alignas(64) LinkShard {
    std::mutex mu;
    LinkMap map;
  };
  struct State {
    std::array<SeenShard, kShards> seen;
    std::unique_ptr<std::array<LinkShard, kShards>> links;  // collecting mode only
    std::atomic<std::uint64_t> errors{0};
  };
  struct Records;
  struct Anchor;
  // Where a folder is opened from: its full path, or, below PATH_MAX's reach,
  // a path relative to an open ancestor.
  struct Place {
    std::string path;                     // full path, for records
    std::shared_ptr<const Anchor> anchor;  // null: open by the full path
    std::string rel;                      // relative to anchor
  };

  Sizer(std::uint64_t dev, bool collect);
  std::uint64_t account(std::uint64_t bytes, std::uint64_t dev, std::uint64_t ino, std::uint64_t nlink) const;
  std::uint64_t dir(const Place& place, std::optional<DirMeta> meta, std::uint32_t depth, bool searching,
                    const Classifier* classify, Records* records) const;

  std::uint64_t dev_ = 0;
  std::unique_ptr<State> state_;  // shared by the parallel tasks; keeps Sizer movable
};

namespace size {

// Lists one folder with every entry's metadata (not following links).
// `meta`, when given, is the folder's own (device, size) already read.
Result<Listing, OsError> list_dir(const std::string& path, std::optional<DirMeta> meta = std::nullopt);

// Total allocated bytes with a fresh plain Sizer; 0 when the path's metadata
// cannot be read. Other errors are hidden.
std::uint64_t allocated_size(const std::string& path);

// For items measured in collecting mode, in the caller's order: each shared
// file goes wholly to the first item whose map holds it.
std::vector<std::uint64_t> attribute_links(const std::vector<LinkMap>& maps);

}  // namespace size
}  // namespace sorvane
