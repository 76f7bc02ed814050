#pragma once
// Parsing JSON that must not name a key twice.
//
// nlohmann's DOM keeps the last of two equal keys without a word, so a record
// with `"ts": 1, "ts": 2` would read as valid and differ from what another
// reader of the same line sees. Readers that treat such a record as broken
// parse through here instead.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sorvane::app::json {

// One JSON value, white space around it allowed. Nothing when the text is not
// JSON, holds anything after the value, or when any object at any depth
// names a key twice. Never throws.
std::optional<nlohmann::json> parse_unique_keys(std::string_view text);

}  // namespace sorvane::app::json
