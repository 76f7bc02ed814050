/*
 * Decides from a small marker file whether the user comes from an earlier version. An upgrade
 * leaves the marker alone, so the answer repeats until dismiss_whats_new records the current
 * version.
 */
#include "commands/whats_new.h"

#include <sys/stat.h>

#include "base/parse_int.h"
#include "base/paths.h"
#include "base/process/text.h"
#include "base/read_file.h"
#include "state/files.h"

namespace sorvane::app::commands {

namespace {

std::string marker_path(const std::string& data_dir) { return join_path(data_dir, "last-seen-version"); }

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::uint64_t piece_value(std::string_view piece) { return parse_u64(piece).value_or(0); }

}  // namespace

std::vector<std::uint64_t> version_parts(std::string_view version) {
  std::vector<std::uint64_t> parts;
  std::size_t start = 0;
  // "1.10.2-rc1" gives 1, 10, 2: the loop ends at three pieces, before the suffix.
  while (parts.size() < 3) {
    std::size_t end = version.find_first_of(".-+", start);
    parts.push_back(piece_value(version.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

std::optional<std::string> whats_new(const std::string& data_dir, const std::string& current) {
  std::optional<std::string> marker;
  if (auto text = fs::read_text(marker_path(data_dir))) {
    std::string trimmed(process::trim_space(*text));
    if (!trimmed.empty()) marker = std::move(trimmed);
  }
  if (marker) {
    if (*marker == current) return std::nullopt;
    // Compared as numbers, so 1.9.0 is older than 1.10.0. Equal lists, as with 1.2.0 and
    // 1.2.0-rc1, fall through and rewrite the marker.
    if (version_parts(*marker) < version_parts(current)) return marker;
    dismiss_whats_new(data_dir, current);
    return std::nullopt;
  }
  // Saved files show earlier use, so a word stands in for the unknown version.
  if (exists(join_path(data_dir, "settings.json")) || exists(join_path(data_dir, "last-scan.json")))
    return std::string("earlier");
  dismiss_whats_new(data_dir, current);
  return std::nullopt;
}

void dismiss_whats_new(const std::string& data_dir, const std::string& current) {
  (void)state::write_in_place(marker_path(data_dir), current);
}

}  // namespace sorvane::app::commands
