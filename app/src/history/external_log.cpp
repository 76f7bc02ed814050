#include "history/external_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/action_log_path.h"
#include "base/fd.h"
#include "base/parse_int.h"
#include "base/paths.h"
#include "base/process/line_reader.h"
#include "base/read_file.h"
#include "base/utf8.h"
#include "history/entry_time.h"
#include "state/files.h"
#include "state/strict_json.h"

namespace sorvane::app::history {

namespace {

bool same_trash(const std::vector<state::Trashed>& a, const std::vector<state::Trashed>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!paths_equal(a[i].original, b[i].original)) return false;
    if (a[i].location.has_value() != b[i].location.has_value()) return false;
    if (a[i].location && !paths_equal(*a[i].location, *b[i].location)) return false;
  }
  return true;
}

// The item is the line's act as the application's record of it: a finding
// id alone names a finding, not the cleanup of it, which the same finding
// can see twice (cleaned, undone, cleaned again from a terminal).
bool same_act(const state::ActionItem& item, const Entry& e) {
  return item.id == e.id && item.outcome == e.outcome && paths_equal(item.path, e.target) &&
         same_trash(item.trashed, e.trashed);
}

// Only the application's own lines can be in its records. A record is
// stamped when its run ends, however long the run took, and keeps when the
// run began: it holds the lines of its acts stamped in between. A record
// written before records kept their start is bounded by its end alone, as
// then: it may still hide an older run of the same acts from those days,
// never a line written after it.
bool held_by_own(const Entry& e, const std::vector<state::ActionRecord>& own) {
  if (!e.actor || *e.actor != "app") return false;
  for (const auto& r : own) {
    if (r.ts < e.secs || (r.started_at && e.secs < *r.started_at)) continue;
    for (const auto& item : r.items)
      if (same_act(item, e)) return true;
  }
  return false;
}

state::ActionItem item_of(const Entry& e) {
  state::ActionItem item;
  item.id = e.id;
  const auto name = plain_file_name(e.target);
  item.name = name ? std::string(*name) : e.kind;
  item.category = e.category;
  item.path = e.target;
  item.size_bytes = e.size_bytes;
  item.outcome = e.outcome;
  item.freed_bytes = e.freed_bytes;
  item.destination = e.destination;
  item.message = e.message;
  item.trashed = e.trashed;
  return item;
}

state::ActionRecord record_for(const Entry& first, const std::string& actor, const std::string& log_text) {
  state::ActionRecord r;
  r.id = "ext:" + std::to_string(first.secs) + ":" + actor;
  r.ts = first.secs;
  r.trigger = "external";
  r.log_path = log_text;
  r.actor = actor;
  return r;
}

}  // namespace

std::string external_log_path(std::string_view home) {
  const char* state_home = std::getenv("XDG_STATE_HOME");
  return clean::default_log_path(home, state_home ? std::optional<std::string_view>(state_home) : std::nullopt);
}

std::vector<std::string> read_log_tail(const std::string& log_path) {
  // Only a regular file: a FIFO or a device put in the log's place must not
  // hang the history or feed it forever.
  Fd fd = fs::open_regular(log_path);
  if (!fd.ok()) return {};
  off_t start = 0;
  struct stat st;
  if (::fstat(fd.get(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= kTailBytes)
    start = st.st_size - static_cast<off_t>(kTailBytes);
  if (::lseek(fd.get(), start, SEEK_SET) < 0) return {};
  const auto bytes = fs::read_to_end(std::move(fd));
  if (!bytes) return {};

  std::vector<std::string> lines;
  process::LineSplitter split;
  const auto keep = [&](std::string_view line) { lines.emplace_back(line); };
  split.feed(lossy_utf8(*bytes), keep);
  split.finish(keep);
  // Starting mid-file most likely cut the first line.
  if (start > 0 && !lines.empty()) lines.erase(lines.begin());
  if (lines.size() > kTailLines) lines.erase(lines.begin(), lines.end() - kTailLines);
  return lines;
}

std::optional<Entry> next_external_entry(std::span<const std::string>& lines,
                                         const std::vector<state::ActionRecord>& own, UnrecordedAppRuns app_runs) {
  while (!lines.empty()) {
    const std::string& line = lines.front();
    lines = lines.subspan(1);
    auto e = parse_entry(line);
    if (!e || e->outcome == "attempt") continue;
    const auto secs = entry_time_secs(e->ts);
    if (!secs) continue;
    e->secs = *secs;
    const bool app = e->actor && *e->actor == "app";
    if (app && app_runs.running_since && e->secs >= *app_runs.running_since) continue;
    if (held_by_own(*e, own)) continue;
    return e;
  }
  return std::nullopt;
}

std::map<std::string, std::int64_t> load_external_undone(const std::string& data_dir) {
  constexpr std::uint64_t kUndoneMaxBytes = 16u << 20;  // far above the marks of any real log
  std::map<std::string, std::int64_t> out;
  const auto text = state::read_capped(join_path(data_dir, "external-undone.json"), kUndoneMaxBytes);
  if (!text) return out;
  const auto doc = state::parse_json(*text);
  if (!doc.is_object()) return out;
  for (const auto& [id, when] : doc.items()) {
    if (!when.is_number_integer()) return {};
    if (when.is_number_unsigned()) {
      const auto u = when.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(INT64_MAX)) return {};
      out[id] = static_cast<std::int64_t>(u);
    } else {
      out[id] = when.get<std::int64_t>();
    }
  }
  return out;
}

std::vector<state::ActionRecord> read_external_log(const std::string& log_path, const std::string& data_dir,
                                                   const std::vector<state::ActionRecord>& own,
                                                   UnrecordedAppRuns app_runs) {
  const auto lines = read_log_tail(log_path);
  const auto undone = load_external_undone(data_dir);

  std::vector<Entry> entries;
  std::span<const std::string> rest(lines);
  while (auto e = next_external_entry(rest, own, app_runs)) entries.push_back(std::move(*e));
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.secs < b.secs; });

  const std::string log_text = lossy_utf8(log_path);
  std::vector<state::ActionRecord> records;
  const Entry* prev = nullptr;
  std::string prev_actor;
  for (const auto& e : entries) {
    std::string actor = entry_actor(e);
    // The gap is measured between neighbours, so a long cleanup stays one.
    const bool joins = prev && actor == prev_actor && e.secs - prev->secs <= kGroupGapSecs;
    if (!joins) records.push_back(record_for(e, actor, log_text));
    auto& r = records.back();
    r.freed_bytes = saturating_add(r.freed_bytes, e.freed_bytes);
    r.items.push_back(item_of(e));
    prev = &e;
    prev_actor = std::move(actor);
  }
  for (auto& r : records) {
    const auto it = undone.find(r.id);
    if (it != undone.end()) r.undone_at = it->second;
  }
  std::reverse(records.begin(), records.end());
  return records;
}

std::vector<state::ActionRecord> read_external_actions(std::string_view home, const std::string& data_dir,
                                                       const std::vector<state::ActionRecord>& own,
                                                       UnrecordedAppRuns app_runs) {
  return read_external_log(external_log_path(home), data_dir, own, app_runs);
}

}  // namespace sorvane::app::history
