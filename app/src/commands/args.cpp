/*
 * Reads typed values out of a command's JSON arguments and words the error when one does not fit.
 * required_arg does the lookup for the text, boolean and byte readers, which then check the type;
 * the optional reader looks up by itself, because absence is no error there. Failures all get
 * their outer wording from invalid_args, and type mismatches get their reason from invalid_type
 * and found.
 */
#include "commands/args.h"

#include <fmt/format.h>

#include "state/compact_json.h"

namespace sorvane::app::commands {

using nlohmann::json;

namespace {

// The JSON reader's words for what it found.
std::string found(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    // The JSON parser stores non-negative whole numbers as unsigned and negative ones as signed,
    // so both kinds are worded as integers, each read at its full range.
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    // dump() keeps the fraction, so 1.0 is shown as `1.0` and not as a whole number.
    case json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
    case json::value_t::string: return fmt::format("string {}", state::compact_json(v));
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const json& v, const char* expected) {
  return fmt::format("invalid type: {}, expected {}", found(v), expected);
}

}  // namespace

std::string invalid_args(const std::string& key, const std::string& command, const std::string& reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// The pointer leads into `args`, so it is good only while `args` lives unchanged. A key holding
// null counts as present; the typed readers then reject it as "invalid type: null".
Result<const json*, std::string> required_arg(const json& args, const std::string& command, const std::string& key) {
  if (args.is_object()) {
    if (auto it = args.find(key); it != args.end()) return &*it;
  }
  return fail(invalid_args(key, command, fmt::format("command {} missing required key {}", command, key)));
}

Result<std::string, std::string> text_arg(const json& args, const std::string& command, const std::string& key) {
  auto v = required_arg(args, command, key);
  if (!v) return fail(v.error());
  if (!(*v)->is_string()) return fail(invalid_args(key, command, invalid_type(**v, "a string")));
  return (*v)->get<std::string>();
}

Result<bool, std::string> bool_arg(const json& args, const std::string& command, const std::string& key) {
  auto v = required_arg(args, command, key);
  if (!v) return fail(v.error());
  if (!(*v)->is_boolean()) return fail(invalid_args(key, command, invalid_type(**v, "a boolean")));
  return (*v)->get<bool>();
}

Result<std::optional<std::string>, std::string> optional_text_arg(const json& args, const std::string& command,
                                                                  const std::string& key) {
  if (!args.is_object()) return std::optional<std::string>();
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return fail(invalid_args(key, command, invalid_type(*it, "a string")));
  return std::optional<std::string>(it->get<std::string>());
}

Result<std::string, std::string> bytes_arg(const json& args, const std::string& command, const std::string& key) {
  auto v = required_arg(args, command, key);
  if (!v) return fail(v.error());
  if (!(*v)->is_array()) return fail(invalid_args(key, command, invalid_type(**v, "a sequence")));
  std::string bytes;
  bytes.reserve((*v)->size());
  for (const json& e : **v) {
    // is_number_integer() is true for unsigned values as well. One too big for int64 turns
    // negative in the second test, so it still fails.
    bool in_range = (e.is_number_unsigned() && e.get<std::uint64_t>() <= 255) ||
                    (e.is_number_integer() && e.get<std::int64_t>() >= 0 && e.get<std::int64_t>() <= 255);
    if (!in_range) {
      // 256 gives "invalid value: integer `256`, expected u8", while 1.5 gives "invalid type:
      // floating point `1.5`, expected u8".
      std::string reason = e.is_number_integer()
                               ? fmt::format("invalid value: {}, expected u8", found(e))
                               : invalid_type(e, "u8");
      return fail(invalid_args(key, command, reason));
    }
    // The string holds raw bytes: it may contain zeros and need not be UTF-8.
    bytes.push_back(static_cast<char>(e.get<std::int64_t>()));
  }
  return bytes;
}

}  // namespace sorvane::app::commands
