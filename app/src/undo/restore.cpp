#include "undo/restore.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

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

// T/info/N.trashinfo, the description of the Trash entry T/files/N.
std::optional<std::string> trash_info_path(const std::string& location) {
  const auto name = plain_file_name(location);
  if (!name) return std::nullopt;
  const std::string files = parent_path(location);
  if (file_name(files) != "files") return std::nullopt;
  const std::string trash = parent_path(files);
  if (trash.empty()) return std::nullopt;
  return join_path(join_path(trash, "info"), std::string(*name) + ".trashinfo");
}

// In a freedesktop.org Trash the entry is still the one the cleanup moved
// there only while its description names that original: an emptied Trash
// may since have given the name to something else, which must stay where
// it is. A location of another layout has no description to hold it to.
bool still_describes(const std::string& location, const std::string& original) {
  const auto info = trash_info_path(location);
  if (!info) return true;
  const auto text = fs::read_file(*info);
  return text && text->find("\nPath=" + percent_encode_path(original) + "\n") != std::string::npos;
}

// Once N is back its description describes nothing, and other Trash tools
// would list a ghost. A failure only leaves that ghost, so it is not a
// problem of the undo.
void remove_trash_info(const std::string& location) {
  if (const auto info = trash_info_path(location)) (void)::unlink(info->c_str());
}

// The reason the entry cannot come back, or none once it is back.
std::optional<std::string> restore_entry(const state::Trashed& entry, const RenameFn& rename) {
  if (!entry.location) return "its place in the Trash is unknown";
  if (!fs::lstat_path(*entry.location)) return "it is no longer in the Trash (the Trash was emptied?)";
  if (!still_describes(*entry.location, entry.original))
    return "its place in the Trash now holds something else; it was left as is";
  if (fs::lstat_path(entry.original)) return kOccupied;
  if (auto e = recreate_parent(entry.original)) return "could not recreate its folder: " + e->text();
  if (const int err = rename(*entry.location, entry.original)) {
    if (err == EEXIST) return kOccupied;
    return "could not move it back: " + OsError{err}.text();
  }
  return std::nullopt;
}

}  // namespace

std::string undo_report_json(const UndoReport& report) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["restored"] = report.restored;
  j["restoredIds"] = report.restored_ids;
  j["restoredBytes"] = report.restored_bytes;
  j["problems"] = report.problems;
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

UndoReport restore_from_trash(const std::vector<state::ActionItem>& items, const RenameFn& rename) {
  UndoReport report;
  for (const state::ActionItem& item : items) {
    if (item.outcome != "done" || item.trashed.empty()) continue;
    const std::uint64_t share = item.freed_bytes / item.trashed.size();
    bool whole = true;
    for (const state::Trashed& entry : item.trashed) {
      if (auto problem = restore_entry(entry, rename)) {
        report.problems.push_back(entry.original + ": " + *problem);
        whole = false;
        continue;
      }
      remove_trash_info(*entry.location);
      ++report.restored;
      report.restored_bytes += share;
    }
    if (whole) report.restored_ids.push_back(item.id);
  }
  return report;
}

}  // namespace sorvane::app::undo
