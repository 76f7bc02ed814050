/*
 * Parses JSON while a callback looks for repeated keys, which the finished value no longer shows.
 */
#include "json/unique_keys.h"

#include <set>
#include <string>
#include <vector>

namespace sorvane::app::json {

std::optional<nlohmann::json> parse_unique_keys(std::string_view text) {
  // One set of keys per object that is open at the moment of each event.
  std::vector<std::set<std::string>> open;
  // Keys are compared within one object only: {"a":{"a":1}} passes, {"a":1,"a":2} does not.
  bool duplicate = false;
  const auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    switch (event) {
      case E::object_start:
        open.emplace_back();
        break;
      case E::object_end:
        if (!open.empty()) open.pop_back();
        break;
      case E::key:
        if (!open.empty() && parsed.is_string() && !open.back().insert(parsed.get_ref<const std::string&>()).second)
          duplicate = true;
        break;
      default:
        break;
    }
    // Returning false would drop the value from the result, so a repeat is only flagged here and
    // the whole text refused after the parse.
    return true;
  };
  nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  if (value.is_discarded() || duplicate) return std::nullopt;
  return value;
}

}  // namespace sorvane::app::json
