#pragma once
// Strict reading of the application's own JSON (its files and the records in
// command arguments). nlohmann's DOM keeps the last of two equal keys and
// turns 3.0, 1e2 and integers above the 64-bit range into floats; the typed
// records refuse all of those, so the parse remembers every repeated key and
// the readers here accept only whole numbers inside their type's range.
//
// Every parse of JSON from outside the program's memory (its files, the
// command-line program's output, the page's messages, the update feed) goes
// through parse_strict or parse_json, which refuse a document nested deeper
// than kMaxJsonDepth like any other invalid one: nlohmann's copy, comparison
// and serialisation recurse once per level, so a crafted file 100,000 levels
// deep would overflow the stack long after it was read.
//
// The record readers in this folder throw ReadFailure internally and turn it
// into an error value at their public edge; nothing here leaves the folder
// as an exception.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace sorvane::app::state {

// Far deeper than anything the application or the command-line program
// writes, and shallow enough for every recursive walk of a value.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Where a document held a key twice: the objects and arrays on the way to
// each object that did, by member key or by element index in decimal. Only
// those paths are built, so the check costs nothing per level.
struct RepeatedKeys {
  std::optional<std::string> here;  // the first key this object held twice
  std::map<std::string, std::unique_ptr<RepeatedKeys>, std::less<>> below;
  bool empty() const { return !here && below.empty(); }
};
// The part of `keys` (may be null) below a member or an element; null when
// nothing there repeated a key.
const RepeatedKeys* member_repeats(const RepeatedKeys* keys, std::string_view key);
const RepeatedKeys* element_repeats(const RepeatedKeys* keys, std::size_t index);

struct StrictDoc {
  nlohmann::json value;
  RepeatedKeys repeated;
};

// One JSON value with only whitespace around it; none for invalid JSON,
// invalid UTF-8, trailing text or nesting deeper than kMaxJsonDepth.
std::optional<StrictDoc> parse_strict(std::string_view text);
// The same rules with nlohmann's own handling of repeated keys (the last
// wins); a discarded value when the text is refused.
nlohmann::json parse_json(std::string_view text);

struct ReadFailure {
  std::string message;
};

// Key-by-key access to a typed record given as an object or, where the
// record allows it, as an array of its values in declared order.
class RecordReader {
 public:
  enum class Arrays { refused, prefix, exact };  // prefix: missing trailing values allowed

  // `repeated`: the repeated keys at the value's place in its document
  // (null: none there, or the value came from a parser that kept none).
  RecordReader(const nlohmann::json& value, const RepeatedKeys* repeated, std::vector<std::string> names,
               Arrays arrays, const char* what);

  // The member by declared index; null when missing.
  const nlohmann::json* get(std::size_t index) const;
  // The member, or ReadFailure "missing field `name`".
  const nlohmann::json& need(std::size_t index) const;
  // The repeated keys below a member, for reading a nested record.
  const RepeatedKeys* repeats_of(std::size_t index) const;
  const std::string& name(std::size_t index) const { return names_[index]; }

 private:
  const nlohmann::json& value_;
  const RepeatedKeys* repeated_;
  std::vector<std::string> names_;
  bool array_ = false;
};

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
// The whole number of a generic value, if it is one that fits in 64 signed bits.
std::optional<std::int64_t> as_i64(const nlohmann::json* v);

}  // namespace sorvane::app::state
