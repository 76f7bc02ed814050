#include "history/external_entry.h"

#include "state/strict_json.h"

namespace sorvane::app::history {

namespace {

using nlohmann::json;

// Each reader leaves `out` alone and answers true when the key is missing,
// and answers false when the value has the wrong type.
bool text(const json& obj, const char* key, std::string& out) {
  const auto it = obj.find(key);
  if (it == obj.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool text_or_null(const json& obj, const char* key, std::optional<std::string>& out) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool count(const json& obj, const char* key, std::uint64_t& out) {
  const auto it = obj.find(key);
  if (it == obj.end()) return true;
  const auto v = state::as_u64(&*it);
  if (!v) return false;
  out = *v;
  return true;
}

std::optional<state::Trashed> trash_entry(const json& v) {
  if (!v.is_object()) return std::nullopt;
  state::Trashed t;
  const auto original = v.find("original");
  if (original == v.end() || !original->is_string()) return std::nullopt;
  t.original = original->get<std::string>();
  if (!text_or_null(v, "location", t.location)) return std::nullopt;
  // Added by later versions; a line without it is still an entry, only one
  // whose Undo cannot tell it from a later object at its original path.
  t.identity = state::identity_from_cli(v);
  return t;
}

bool trash_list(const json& obj, std::vector<state::Trashed>& out) {
  const auto it = obj.find("trashed");
  if (it == obj.end()) return true;
  if (!it->is_array()) return false;
  for (const auto& v : *it) {
    auto t = trash_entry(v);
    if (!t) return false;
    out.push_back(std::move(*t));
  }
  return true;
}

}  // namespace

std::optional<Entry> parse_entry(std::string_view line) {
  const auto doc = state::parse_strict(line);
  if (!doc || !doc->repeated.empty() || !doc->value.is_object()) return std::nullopt;
  const json& obj = doc->value;
  if (!obj.contains("ts") || !obj.contains("outcome")) return std::nullopt;
  Entry e;
  const bool ok = text(obj, "id", e.id) && text(obj, "ts", e.ts) && text(obj, "kind", e.kind) &&
                  text(obj, "category", e.category) && text(obj, "target", e.target) &&
                  count(obj, "size_bytes", e.size_bytes) && count(obj, "freed_bytes", e.freed_bytes) &&
                  text(obj, "outcome", e.outcome) && text(obj, "message", e.message) &&
                  text_or_null(obj, "destination", e.destination) && trash_list(obj, e.trashed) &&
                  text_or_null(obj, "actor", e.actor);
  if (!ok) return std::nullopt;
  return e;
}

std::string entry_actor(const Entry& e) { return e.actor.value_or("terminal"); }

}  // namespace sorvane::app::history
