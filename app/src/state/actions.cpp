/*
 * Turns cleanup records into single JSON lines and back, and keeps them in actions.jsonl. On the
 * way in, a line is parsed, then read as record, items and trash entries; a bad value throws
 * ReadFailure, which parse_action_line turns into none, so it costs that line alone. Reading the
 * history and rewriting a record take the same tail of the file and walk it the same way, so a
 * rewrite can find what a reader was shown. A separate, more lenient path builds items from the
 * program's clean document.
 */
#include "state/actions.h"

#include <fcntl.h>

#include <limits>

#include "base/fd.h"
#include "base/os_error.h"
#include "base/paths.h"
#include "base/read_file.h"
#include "state/compact_json.h"
#include "state/files.h"
#include "state/jsonl.h"
#include "state/strict_json.h"

namespace sorvane::app::state {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::uint64_t kU64 = std::numeric_limits<std::uint64_t>::max();

ordered_json optional_text(const std::optional<std::string>& v) { return v ? ordered_json(*v) : ordered_json(); }

// ordered_json keeps insertion order, so the order of these assignments is the key order in the
// file.
ordered_json item_json(const ActionItem& i) {
  ordered_json j = ordered_json::object();
  j["id"] = i.id;
  j["name"] = i.name;
  j["category"] = i.category;
  j["tier"] = i.tier;
  j["path"] = i.path;
  j["sizeBytes"] = i.size_bytes;
  j["outcome"] = i.outcome;
  j["freedBytes"] = i.freed_bytes;
  j["destination"] = optional_text(i.destination);
  j["message"] = i.message;
  ordered_json trashed = ordered_json::array();
  for (const Trashed& t : i.trashed) {
    ordered_json e = ordered_json::object();
    e["original"] = t.original;
    e["location"] = optional_text(t.location);
    // One identity is spread over three keys: device and inode are null together, while birthNs
    // can be null alone.
    e["device"] = t.identity ? ordered_json(t.identity->device) : ordered_json();
    e["inode"] = t.identity ? ordered_json(t.identity->inode) : ordered_json();
    e["birthNs"] = t.identity && t.identity->birth_ns ? ordered_json(*t.identity->birth_ns) : ordered_json();
    e["backAt"] = t.back_at ? ordered_json(*t.back_at) : ordered_json();
    trashed.push_back(std::move(e));
  }
  j["trashed"] = std::move(trashed);
  return j;
}

// The keys added after the first version are evidence only: a value that
// is not a whole number that fits counts as none, no reason to lose the record.
std::optional<fs::EntryIdentity> identity_from_keys(const json* device, const json* inode, const json* birth_ns) {
  const auto dev = as_u64(device);
  const auto ino = as_u64(inode);
  // Half an identity cannot tell entries apart, so a device without an inode gives none. A missing
  // birth time alone does not discard the pair.
  if (!dev || !ino) return std::nullopt;
  return fs::EntryIdentity{*dev, *ino, as_i64(birth_ns)};
}

Trashed read_trashed(const json& v, const RepeatedKeys* repeated) {
  // The numbers passed to need and get are positions in this key list, so a key inserted anywhere
  // but at the end shifts those after it.
  RecordReader r(v, repeated, {"original", "location", "device", "inode", "birthNs", "backAt"},
                 RecordReader::Arrays::refused, "struct Trashed");
  // Filled by position: the values must stay in the order of Trashed's fields.
  return {read_string(r.need(0), "original"), read_optional_string(r.get(1), "location"),
          identity_from_keys(r.get(2), r.get(3), r.get(4)), as_i64(r.get(5))};
}

ActionItem read_item(const json& v, const RepeatedKeys* repeated) {
  RecordReader r(v, repeated,
                 {"id", "name", "category", "tier", "path", "sizeBytes", "outcome", "freedBytes", "destination",
                  "message", "trashed"},
                 RecordReader::Arrays::refused, "struct ActionItem");
  ActionItem i;
  i.id = read_string(r.need(0), "id");
  i.name = read_string(r.need(1), "name");
  i.category = read_string(r.need(2), "category");
  i.tier = read_string(r.need(3), "tier");
  i.path = read_string(r.need(4), "path");
  i.size_bytes = read_unsigned(r.need(5), kU64, "sizeBytes");
  i.outcome = read_string(r.need(6), "outcome");
  i.freed_bytes = read_unsigned(r.need(7), kU64, "freedBytes");
  i.destination = read_optional_string(r.get(8), "destination");
  i.message = read_string(r.need(9), "message");
  // Without this key the item loads with an empty list, but a value of another type, such as a
  // string, costs the whole line.
  if (const json* t = r.get(10)) {
    if (!t->is_array()) throw ReadFailure{"invalid type for `trashed`"};
    // What is known of repeated keys is nested like the JSON itself, so each element is given its
    // own part.
    const RepeatedKeys* in_trashed = r.repeats_of(10);
    for (std::size_t k = 0; k < t->size(); ++k) i.trashed.push_back(read_trashed((*t)[k], element_repeats(in_trashed, k)));
  }
  return i;
}

ActionRecord read_record(const json& v, const RepeatedKeys* repeated) {
  RecordReader r(v, repeated,
                 {"id", "ts", "trigger", "ruleId", "freedBytes", "items", "undoneAt", "logPath", "findings", "actor",
                  "startedAt"},
                 RecordReader::Arrays::refused, "struct ActionRecord");
  ActionRecord rec;
  rec.id = read_string(r.need(0), "id");
  rec.ts = read_signed(r.need(1), "ts");
  rec.trigger = read_string(r.need(2), "trigger");
  rec.rule_id = read_optional_string(r.get(3), "ruleId");
  rec.freed_bytes = read_unsigned(r.need(4), kU64, "freedBytes");
  // Unlike trashed and findings, items must be present; an empty array is accepted.
  const json& items = r.need(5);
  if (!items.is_array()) throw ReadFailure{"invalid type for `items`"};
  const RepeatedKeys* in_items = r.repeats_of(5);
  for (std::size_t k = 0; k < items.size(); ++k) rec.items.push_back(read_item(items[k], element_repeats(in_items, k)));
  rec.undone_at = read_optional_signed(r.get(6), "undoneAt");
  rec.log_path = read_optional_string(r.get(7), "logPath");
  if (const json* f = r.get(8)) {
    if (!f->is_array()) throw ReadFailure{"invalid type for `findings`"};
    // Kept as generic JSON with its elements unchecked, so finding keys unknown here survive a
    // rewrite. nlohmann::json sorts object keys, so their order may change.
    rec.findings = *f;
  }
  rec.actor = read_optional_string(r.get(9), "actor");
  rec.started_at = read_optional_signed(r.get(10), "startedAt");
  return rec;
}

std::string actions_path(const std::string& data_dir) { return join_path(data_dir, "actions.jsonl"); }

// Reads a member of a generic object, null when it is not there.
const json& member(const json& obj, const char* key) {
  // Static, so the returned reference stays valid and lookups can be chained: asking for "outcome"
  // in a "result" that is missing gives null again.
  static const json null_value;
  if (!obj.is_object()) return null_value;
  const auto it = obj.find(key);
  return it == obj.end() ? null_value : *it;
}

std::string text_or(const json& v, const char* fallback) { return v.is_string() ? v.get<std::string>() : fallback; }

// Each located record of the file: its line and what it parsed to.
template <class F>
void for_each_record_line(std::string_view bytes, F&& on_record) {
  for (const LineSpan& span : text_line_spans(bytes)) {
    if (auto rec = parse_action_line(bytes.substr(span.begin, span.text_end - span.begin))) {
      // A callback that returns false ends the walk, which spares parsing the remaining lines.
      if (!on_record(span, std::move(*rec))) return;
    }
  }
}

}  // namespace

void serialize_action_record(const ActionRecord& r, std::string& out) {
  ordered_json j = ordered_json::object();
  j["id"] = r.id;
  j["ts"] = r.ts;
  j["trigger"] = r.trigger;
  j["ruleId"] = optional_text(r.rule_id);
  j["freedBytes"] = r.freed_bytes;
  ordered_json items = ordered_json::array();
  for (const ActionItem& i : r.items) items.push_back(item_json(i));
  j["items"] = std::move(items);
  j["undoneAt"] = r.undone_at ? ordered_json(*r.undone_at) : ordered_json();
  j["logPath"] = optional_text(r.log_path);
  // Anything but an array is written as [], because read_record would refuse the whole line over
  // it.
  j["findings"] = r.findings.is_array() ? ordered_json(r.findings) : ordered_json::array();
  j["actor"] = optional_text(r.actor);
  if (r.started_at) j["startedAt"] = *r.started_at;
  // No newline is added here: an append adds its own, and a rewrite keeps the one already in the
  // file.
  out += compact_json(j);
}

std::optional<ActionRecord> parse_action_line(std::string_view line) {
  auto doc = parse_strict(line);
  if (!doc) return std::nullopt;
  try {
    return read_record(doc->value, &doc->repeated);
  } catch (const ReadFailure&) {
    return std::nullopt;
  }
}

ActionHistory read_action_history(const std::string& data_dir) {
  ActionHistory out;
  // Opened without the lock: a rewrite renames a new file over the name, so a descriptor opened
  // before that goes on reading the old one. A missing file gives an empty history.
  const Fd fd = fs::open_regular(actions_path(data_dir));
  if (!fd.ok()) return out;
  // The newest part of a file past its cap, not nothing: appends go on, and
  // the newest cleanups are the ones History and Undo are asked about.
  const auto tail = read_tail(fd.get(), kActionHistoryMaxBytes);
  if (!tail) return out;
  // An offset above zero means that many bytes at the front were left out.
  out.older_not_read = tail->offset > 0;
  for_each_record_line(tail->bytes, [&](const LineSpan&, ActionRecord rec) {
    out.records.push_back(std::move(rec));
    return true;
  });
  return out;
}

std::vector<ActionRecord> read_actions(const std::string& data_dir) { return read_action_history(data_dir).records; }

void append_action_record(const std::string& data_dir, const ActionRecord& r) {
  std::string line;
  serialize_action_record(r, line);
  // The newline goes into the same buffer, so the record and its end are handed to append_bytes
  // together.
  line += '\n';
  (void)append_bytes(actions_path(data_dir), line);
}

Result<Unit, std::string> rewrite_action_record(const std::string& data_dir, const ActionRecord& changed) {
  const std::string path = actions_path(data_dir);
  // Read under the appends' lock and renamed over before it goes: a record
  // appended meanwhile by another process is in what we read, never lost.
  const Fd fd = open_locked(path, O_RDONLY);
  if (!fd.ok()) return fail(OsError::last().text());
  // The same cap as in read_action_history, so the search covers the newest part only.
  const auto tail = read_tail(fd.get(), kActionHistoryMaxBytes);
  if (!tail) return fail(tail.error().text());
  const std::string& bytes = tail->bytes;
  std::optional<LineSpan> found;
  for_each_record_line(bytes, [&](const LineSpan& span, const ActionRecord& rec) {
    if (rec.id != changed.id) return true;
    // Only the position is kept, as the old line is replaced whole. Later records with the same id
    // are left alone.
    found = span;
    return false;
  });
  // Nothing has been written yet, so the file is unchanged. A record that lies before the tail
  // ends up here too.
  if (!found) return fail(std::string("that cleanup isn't in the history any more"));
  // Splices the new text in. For a line whose text spans bytes 120 to 300 of the tail, this keeps
  // bytes 0 to 119, adds the record, then goes on from byte 300, the old line ending included.
  std::string out = bytes.substr(0, found->begin);
  serialize_action_record(changed, out);
  out.append(bytes, found->text_end, std::string::npos);
  // With offset 0 the tail is the whole file and can be written as it is. Otherwise the head has
  // to be copied from the locked descriptor, or the older lines would be lost. The lock is held
  // until fd closes on return, after the rename.
  const auto written = tail->offset == 0 ? write_replacing(path, path + ".tmp", out)
                                         : replace_after_head(fd.get(), tail->offset, out, path, path + ".tmp");
  if (written) return fail(written->text());
  return Unit{};
}

// Lenient where read_item is strict: each array element gives one item, and values that are
// missing or of the wrong type get defaults. An element without a result becomes "skipped" with 0
// bytes freed. The program's keys are snake_case, the stored record's camelCase.
std::vector<ActionItem> action_items_from_cli(const json& clean_document) {
  std::vector<ActionItem> out;
  const json& items = member(clean_document, "items");
  if (!items.is_array()) return out;
  for (const json& e : items) {
    ActionItem i;
    i.id = text_or(member(e, "id"), "");
    i.name = text_or(member(e, "name"), "");
    i.category = text_or(member(e, "category"), "");
    i.tier = text_or(member(e, "tier"), "");
    i.path = text_or(member(e, "path"), "");
    i.size_bytes = as_u64(&member(e, "size_bytes")).value_or(0);
    const json& result = member(e, "result");
    i.outcome = text_or(member(result, "outcome"), "skipped");
    i.freed_bytes = as_u64(&member(result, "freed_bytes")).value_or(0);
    if (const json& d = member(result, "destination"); d.is_string()) i.destination = d.get<std::string>();
    i.message = text_or(member(result, "message"), "");
    // The trash list is all or nothing: one unreadable entry also drops those read before it, but
    // the item itself stays.
    try {
      const json& t = member(result, "trashed");
      if (!t.is_array()) throw ReadFailure{"trashed"};
      for (const json& entry : t) {
        Trashed read = read_trashed(entry, nullptr);
        // The program's keys, not the stored record's: only what it saw counts.
        read.identity = identity_from_cli(entry);
        read.back_at.reset();
        i.trashed.push_back(std::move(read));
      }
    } catch (const ReadFailure&) {
      i.trashed.clear();
    }
    out.push_back(std::move(i));
  }
  return out;
}

std::optional<fs::EntryIdentity> identity_from_cli(const json& entry) {
  if (!entry.is_object()) return std::nullopt;
  // A missing key becomes a null pointer, which identity_from_keys treats like a value it cannot
  // use.
  const auto at = [&](const char* key) {
    const auto it = entry.find(key);
    return it == entry.end() ? nullptr : &*it;
  };
  return identity_from_keys(at("device"), at("inode"), at("birth_ns"));
}

}  // namespace sorvane::app::state
