#include "undo/restore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/env_folder.h"
#include "base/fs_meta.h"
#include "base/os_error.h"
#include "base/paths.h"
#include "base/percent_encode.h"
#include "base/read_file.h"
#include "base/rename_noreplace.h"
#include "state/compact_json.h"

namespace sorvane::app::undo {

namespace {

constexpr const char* kOccupied = "something new is already at that path; it was left as is";
constexpr const char* kReplaced = "it is no longer in the Trash and something else is at its place now; nothing was moved";

// The folders above `original`, made again when a later cleanup or the user
// removed them; none needed for a bare name.
std::optional<OsError> recreate_parent(const std::string& original) {
  const std::string parent = parent_path(original);
  if (parent.empty()) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return OsError{ec.value()};
  return std::nullopt;
}

// The home Trash, as the program names it when it moves something there.
std::optional<std::string> home_trash() {
  if (const auto data = env_folder("XDG_DATA_HOME")) return join_path(*data, "Trash");
  if (const auto home = env_folder("HOME")) return join_path(*home, ".local/share/Trash");
  return std::nullopt;
}

// Where a Trash entry T/files/N is described (T/info/N.trashinfo), and the
// top folder its Path= may be relative to (none for the home Trash, whose
// descriptions hold absolute paths).
struct TrashSlot {
  std::string info;
  std::optional<std::string> topdir;
};

// A Trash on another file system is the program's own only as a real
// folder of this user, as the program makes it.
bool own_real_folder(const std::string& path) {
  const auto st = fs::lstat_path(path);
  return st && S_ISDIR(st->st_mode) && st->st_uid == ::getuid();
}

// The slot of `location` when it lies directly in the files/ folder of a
// Trash this user has: the home Trash, TOPDIR/.Trash-UID or
// TOPDIR/.Trash/UID. Anything else is no Trash entry, whatever the record
// says: undo moves nothing from there.
std::optional<TrashSlot> trash_slot(const std::string& location) {
  const auto parts = path_components(location);
  if (parts.size() < 4 || parts[0] != "/") return std::nullopt;
  for (const auto part : parts)
    if (part == "..") return std::nullopt;
  if (parts[parts.size() - 2] != "files") return std::nullopt;
  std::string trash;
  for (std::size_t i = 0; i + 2 < parts.size(); ++i) trash = join_path(trash, parts[i]);
  TrashSlot slot{join_path(join_path(trash, "info"), std::string(parts.back()) + ".trashinfo"), std::nullopt};

  if (const auto home = home_trash();
      home && (paths_equal(trash, *home) || paths_equal(fs::canonical_or_same(trash), fs::canonical_or_same(*home))))
    return slot;
  const std::string uid = std::to_string(::getuid());
  const std::string above = parent_path(trash);
  if (file_name(trash) == ".Trash-" + uid) {
    slot.topdir = above;
  } else if (file_name(trash) == uid && file_name(above) == ".Trash") {
    slot.topdir = parent_path(above);
  } else {
    return std::nullopt;
  }
  if (slot.topdir->empty() || !own_real_folder(trash)) return std::nullopt;
  return slot;
}

// The original path the description names: the Path= key of its
// [Trash Info] group, percent-decoded (any Trash tool's spelling of the
// same bytes counts), joined to the top folder when relative.
std::optional<std::string> described_original(const TrashSlot& slot) {
  // Far above any real description; a huge file is none.
  constexpr std::size_t kLimit = 64 * 1024;
  const auto text = fs::read_head(slot.info, kLimit + 1);
  if (!text || text->size() > kLimit) return std::nullopt;
  bool in_group = false;
  std::string_view rest(*text);
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("[")) {
      in_group = line == "[Trash Info]";
      continue;
    }
    if (!in_group || !line.starts_with("Path=")) continue;
    auto path = percent_decode(line.substr(5));
    if (!path || path->empty()) return std::nullopt;
    if (path->front() == '/') return path;
    if (!slot.topdir) return std::nullopt;
    return join_path(*slot.topdir, *path);
  }
  return std::nullopt;
}

// The entry is still the one the cleanup moved there only while its
// description names that original: an emptied Trash may since have given
// the name to something else, which must stay where it is.
bool still_describes(const TrashSlot& slot, const std::string& original) {
  const auto described = described_original(slot);
  return described && paths_equal(*described, original);
}

// Once N is back its description describes nothing, and other Trash tools
// would list a ghost. A failure only leaves that ghost, so it is not a
// problem of the undo.
void remove_trash_info(const TrashSlot& slot) { (void)::unlink(slot.info.c_str()); }

// What became of one entry: put back now (then `slot` is where it came
// from), found back already, or the reason it cannot come back.
struct EntryResult {
  bool already_back = false;
  std::optional<std::string> problem;
};

EntryResult restore_entry(const state::Trashed& entry, const RenameFn& rename, std::optional<TrashSlot>& slot) {
  const auto refuse = [](std::string why) { return EntryResult{false, std::move(why)}; };
  // Put back by an earlier undo of this record: whatever became of it since
  // is the user's.
  if (entry.back_at) return EntryResult{true, std::nullopt};
  if (!entry.location) return refuse("its place in the Trash is unknown");
  if (!fs::lstat_path(*entry.location)) {
    // Gone from the Trash. Back where it was, whoever moved it, only when
    // the object there is the one that was moved: after an emptied Trash a
    // rebuild makes a new one at the same path, whose bytes are not these.
    // Nothing is touched either way.
    const auto there = fs::entry_identity(entry.original);
    if (!there) return refuse("it is no longer in the Trash (the Trash was emptied?)");
    if (!entry.identity || !fs::same_entry(*entry.identity, *there)) return refuse(kReplaced);
    // An undo cut between the move and the removal of the description
    // left that description behind: Trash tools list it as a ghost until
    // it goes. It describes nothing now, so it goes with this retry.
    if (auto ghost = trash_slot(*entry.location); ghost && still_describes(*ghost, entry.original)) slot = ghost;
    return EntryResult{true, std::nullopt};
  }
  slot = trash_slot(*entry.location);
  if (!slot) return refuse("its recorded place is not in a Trash of this user; nothing was moved");
  if (!still_describes(*slot, entry.original))
    return refuse("its place in the Trash now holds something else; it was left as is");
  if (fs::lstat_path(entry.original)) return refuse(kOccupied);
  if (auto e = recreate_parent(entry.original)) return refuse("could not recreate its folder: " + e->text());
  if (const int err = rename(*entry.location, entry.original)) {
    if (err == EEXIST) return refuse(kOccupied);
    return refuse("could not move it back: " + OsError{err}.text());
  }
  return {};
}

}  // namespace

std::string undo_report_json(const UndoReport& report) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["restored"] = report.restored;
  j["restoredIds"] = report.restored_ids;
  j["restoredBytes"] = report.restored_bytes;
  j["problems"] = report.problems;
  j["alreadyBack"] = report.already_back;
  return state::compact_json(j);
}

int rename_back(const std::string& from, const std::string& to) {
  return rename_noreplace(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::vector<const state::Trashed*> trashed_entries(const std::vector<state::ActionItem>& items) {
  std::vector<const state::Trashed*> out;
  for (const state::ActionItem& item : items)
    if (item.outcome == "done")
      for (const state::Trashed& t : item.trashed)
        if (t.location) out.push_back(&t);
  return out;
}

UndoReport restore_from_trash(std::vector<state::ActionItem>& items, std::int64_t now, const RenameFn& rename,
                              std::vector<std::uint64_t>* moved_bytes) {
  UndoReport report;
  if (moved_bytes) moved_bytes->assign(items.size(), 0);
  for (std::size_t k = 0; k < items.size(); ++k) {
    state::ActionItem& item = items[k];
    if (item.outcome != "done" || item.trashed.empty()) continue;
    const std::uint64_t share = item.freed_bytes / item.trashed.size();
    bool whole = true;
    for (state::Trashed& entry : item.trashed) {
      std::optional<TrashSlot> slot;
      const EntryResult result = restore_entry(entry, rename, slot);
      if (result.problem) {
        report.problems.push_back(entry.original + ": " + *result.problem);
        whole = false;
        continue;
      }
      if (!entry.back_at) entry.back_at = now;
      if (result.already_back) {
        if (slot) remove_trash_info(*slot);
        ++report.already_back;
        continue;
      }
      remove_trash_info(*slot);
      ++report.restored;
      report.restored_bytes += share;
      if (moved_bytes) (*moved_bytes)[k] += share;
    }
    if (whole) report.restored_ids.push_back(item.id);
  }
  return report;
}

UndoReport restore_from_trash(std::vector<state::ActionItem> items, const RenameFn& rename) {
  return restore_from_trash(items, 0, rename);
}

}  // namespace sorvane::app::undo
