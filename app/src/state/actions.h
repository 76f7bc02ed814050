#pragma once
// The action history (actions.jsonl): one compact ActionRecord a line per
// cleanup, appended by cleanup runs; undo changes one record's line.
//
// Records always carry all their keys in declared order, a missing value as
// null. Reading skips lines that do not parse or are not UTF-8 (they stay in
// the file) and reads on after them. A rewrite replaces only the changed
// record's line and keeps every other byte, so lines this version cannot
// read (broken lines, unknown keys) survive it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/fs_meta.h"
#include "base/result.h"

namespace sorvane::app::state {

struct Trashed {
  std::string original;
  std::optional<std::string> location;  // none: unknown, cannot be put back
  // What the program moved, as it lay in the Trash right after the move; a
  // rename keeps it, so it tells the entry put back (by any Trash tool) from
  // something made at the original path since. None from older versions.
  std::optional<fs::EntryIdentity> identity = std::nullopt;
  // Unix seconds of the undo that found the entry back at its original path
  // (moved there by it, or with the identity above); none while it is not.
  std::optional<std::int64_t> back_at = std::nullopt;
  bool operator==(const Trashed&) const = default;
};

struct ActionItem {
  std::string id;
  std::string name;
  std::string category;
  std::string tier;
  std::string path;
  std::uint64_t size_bytes = 0;
  std::string outcome;  // "done", "skipped" or "failed" as reported
  std::uint64_t freed_bytes = 0;
  std::optional<std::string> destination;
  std::string message;
  std::vector<Trashed> trashed;
  bool operator==(const ActionItem&) const = default;
};

struct ActionRecord {
  std::string id;
  std::int64_t ts = 0;
  std::string trigger;  // "manual", "rule" or "external"
  std::optional<std::string> rule_id;
  std::uint64_t freed_bytes = 0;
  std::vector<ActionItem> items;
  std::optional<std::int64_t> undone_at;
  std::optional<std::string> log_path;
  nlohmann::json findings = nlohmann::json::array();  // the last scan's finding objects
  std::optional<std::string> actor;
  // When an own run began (Unix seconds); none in external records and in
  // those written before runs kept it. Its key `startedAt` came later and,
  // unlike the others, is left out when there is no value.
  std::optional<std::int64_t> started_at;
  bool operator==(const ActionRecord&) const = default;
};

// The compact form, appended to `out`. Texts must be valid UTF-8 (make them
// so with lossy_utf8 where they come from outside).
void serialize_action_record(const ActionRecord& r, std::string& out);

// One line of actions.jsonl as a record; none when it is not one.
std::optional<ActionRecord> parse_action_line(std::string_view line);

// The records of actions.jsonl in file order. A file larger than
// kActionHistoryMaxBytes is read from the lines in its last
// kActionHistoryMaxBytes, newest records included, and says so; nothing when
// it cannot be read.
struct ActionHistory {
  std::vector<ActionRecord> records;
  bool older_not_read = false;  // the file held older lines than those read
};
ActionHistory read_action_history(const std::string& data_dir);
// read_action_history's records.
std::vector<ActionRecord> read_actions(const std::string& data_dir);
// Appends the record as one line (see append_bytes); failures are ignored.
void append_action_record(const std::string& data_dir, const ActionRecord& r);
// Replaces the line of the first record with `changed.id` (as read_actions
// finds it) by `changed`, through actions.jsonl.tmp and a rename; the older
// part of a file past the read cap is copied over unread. Fails with the
// operating system's text, or when no such record is there.
Result<Unit, std::string> rewrite_action_record(const std::string& data_dir, const ActionRecord& changed);

// The items of the program's clean JSON document, in order.
std::vector<ActionItem> action_items_from_cli(const nlohmann::json& clean_document);

// The identity the program wrote beside a Trash entry (snake_case keys
// `device`, `inode` and `birth_ns` of the clean document and the action
// log); none unless device and inode are both whole numbers.
std::optional<fs::EntryIdentity> identity_from_cli(const nlohmann::json& entry);


}  // namespace sorvane::app::state
