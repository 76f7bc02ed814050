#pragma once
// Strict reading of the application's own JSON (its files and the records in
// command arguments). nlohmann's DOM keeps the last of two equal keys and
// turns 3.0, 1e2 and integers above the 64-bit range into floats; the typed
// records refuse all of those, so the parse remembers every repeated key and
// the readers here accept only whole numbers inside their type's range.
//
// The record readers in this folder throw ReadFailure internally and turn it
// into an error value at their public edge; nothing here leaves the folder
// as an exception.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace sorvane::app::state {

// A parsed document and, per object (by its path), the first key it held twice.
struct StrictDoc {
  nlohmann::json value;
  std::map<std::string, std::string> repeated;
};

// One JSON value with only whitespace around it; none for invalid JSON,
// invalid UTF-8 or trailing text.
std::optional<StrictDoc> parse_strict(std::string_view text);

struct ReadFailure {
  std::string message;
};

// Key-by-key access to a typed record given as an object or, where the
// record allows it, as an array of its values in declared order.
class RecordReader {
 public:
  enum class Arrays { refused, prefix, exact };  // prefix: missing trailing values allowed

  // `doc` (may be null: the value came from a parser that kept no repeats)
  // and `path` locate the value for the repeated-key check.
  RecordReader(const nlohmann::json& value, const StrictDoc* doc, std::string path,
               std::vector<std::string> names, Arrays arrays, const char* what);

  // The member by declared index; null when missing.
  const nlohmann::json* get(std::size_t index) const;
  // The member, or ReadFailure "missing field `name`".
  const nlohmann::json& need(std::size_t index) const;
  // Path of a member, for reading a nested record.
  std::string path_of(std::size_t index) const;
  const StrictDoc* doc() const { return doc_; }
  const std::string& name(std::size_t index) const { return names_[index]; }

 private:
  const nlohmann::json& value_;
  const StrictDoc* doc_;
  std::string path_;
  std::vector<std::string> names_;
  bool array_ = false;
};

// Path of an array element, and of an object member, below `path`.
std::string element_path(const std::string& path, std::size_t index);
std::string member_path(const std::string& path, std::string_view key);

// Typed values; each throws ReadFailure naming `field` on a mismatch.
std::string read_string(const nlohmann::json& v, std::string_view field);
bool read_bool(const nlohmann::json& v, std::string_view field);
std::uint64_t read_unsigned(const nlohmann::json& v, std::uint64_t max, std::string_view field);
std::int64_t read_signed(const nlohmann::json& v, std::string_view field);
// null reads as none.
std::optional<std::string> read_optional_string(const nlohmann::json* v, std::string_view field);
std::optional<std::int64_t> read_optional_signed(const nlohmann::json* v, std::string_view field);
std::vector<std::string> read_strings(const nlohmann::json& v, std::string_view field);

// The non-negative whole number of a generic value, if it is one.
std::optional<std::uint64_t> as_u64(const nlohmann::json* v);

}  // namespace sorvane::app::state
