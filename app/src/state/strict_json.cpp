#include "state/strict_json.h"

#include <limits>
#include <set>

namespace sorvane::app::state {
namespace {

using nlohmann::json;

std::string escape_segment(std::string_view key) {
  std::string out;
  for (const char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

// Follows the parser's events to know each object's path and the keys seen in it.
class RepeatTracker {
 public:
  explicit RepeatTracker(std::map<std::string, std::string>& repeated) : repeated_(repeated) {}

  bool on_event(json::parse_event_t event, const json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        frames_.push_back({event == json::parse_event_t::object_start, current_path(), {}, {}, 0});
        break;
      case json::parse_event_t::key: {
        Frame& top = frames_.back();
        top.key = parsed.get<std::string>();
        if (!top.keys.insert(top.key).second) repeated_.emplace(top.path, top.key);
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        frames_.pop_back();
        element_done();
        break;
      case json::parse_event_t::value:
        element_done();
        break;
    }
    return true;
  }

 private:
  struct Frame {
    bool object;
    std::string path;
    std::set<std::string> keys;
    std::string key;
    std::size_t index;
  };

  std::string current_path() const {
    if (frames_.empty()) return "";
    const Frame& top = frames_.back();
    return top.object ? member_path(top.path, top.key) : element_path(top.path, top.index);
  }
  void element_done() {
    if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
  }

  std::map<std::string, std::string>& repeated_;
  std::vector<Frame> frames_;
};

[[noreturn]] void fail_read(std::string message) { throw ReadFailure{std::move(message)}; }

}  // namespace

std::string member_path(const std::string& path, std::string_view key) {
  return path + "/" + escape_segment(key);
}

std::string element_path(const std::string& path, std::size_t index) {
  return path + "/" + std::to_string(index);
}

std::optional<StrictDoc> parse_strict(std::string_view text) {
  StrictDoc doc;
  RepeatTracker tracker(doc.repeated);
  json::parser_callback_t cb = [&](int, json::parse_event_t event, json& parsed) {
    return tracker.on_event(event, parsed);
  };
  doc.value = json::parse(text.begin(), text.end(), cb, /*allow_exceptions=*/false);
  if (doc.value.is_discarded()) return std::nullopt;
  return doc;
}

RecordReader::RecordReader(const json& value, const StrictDoc* doc, std::string path,
                           std::vector<std::string> names, Arrays arrays, const char* what)
    : value_(value), doc_(doc), path_(std::move(path)), names_(std::move(names)) {
  if (value.is_object()) {
    if (doc_) {
      const auto it = doc_->repeated.find(path_);
      if (it != doc_->repeated.end()) fail_read("duplicate field `" + it->second + "`");
    }
    return;
  }
  if (value.is_array() && arrays != Arrays::refused) {
    const std::size_t n = value.size();
    if (n > names_.size() || (arrays == Arrays::exact && n != names_.size()))
      fail_read(std::string("invalid length ") + std::to_string(n) + ", expected " + what +
                " with " + std::to_string(names_.size()) + " elements");
    array_ = true;
    return;
  }
  fail_read(std::string("invalid type: expected ") + what);
}

const json* RecordReader::get(std::size_t index) const {
  if (array_) return index < value_.size() ? &value_[index] : nullptr;
  const auto it = value_.find(names_[index]);
  return it == value_.end() ? nullptr : &*it;
}

const json& RecordReader::need(std::size_t index) const {
  const json* v = get(index);
  if (!v) fail_read("missing field `" + names_[index] + "`");
  return *v;
}

std::string RecordReader::path_of(std::size_t index) const {
  return array_ ? element_path(path_, index) : member_path(path_, names_[index]);
}

std::string read_string(const json& v, std::string_view field) {
  if (!v.is_string()) fail_read("invalid type for `" + std::string(field) + "`: expected a string");
  return v.get<std::string>();
}

bool read_bool(const json& v, std::string_view field) {
  if (!v.is_boolean()) fail_read("invalid type for `" + std::string(field) + "`: expected a boolean");
  return v.get<bool>();
}

std::uint64_t read_unsigned(const json& v, std::uint64_t max, std::string_view field) {
  // A number built in code (99 rather than 99u) is a signed integer; a
  // non-negative one is the same value as its parsed form.
  const bool whole = v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
  if (!whole || v.get<std::uint64_t>() > max)
    fail_read("invalid value for `" + std::string(field) + "`: expected an integer from 0 to " +
              std::to_string(max));
  return v.get<std::uint64_t>();
}

std::int64_t read_signed(const json& v, std::string_view field) {
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max())
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  fail_read("invalid value for `" + std::string(field) + "`: expected a signed 64-bit integer");
}

std::optional<std::string> read_optional_string(const json* v, std::string_view field) {
  if (!v || v->is_null()) return std::nullopt;
  return read_string(*v, field);
}

std::optional<std::int64_t> read_optional_signed(const json* v, std::string_view field) {
  if (!v || v->is_null()) return std::nullopt;
  return read_signed(*v, field);
}

std::vector<std::string> read_strings(const json& v, std::string_view field) {
  if (!v.is_array()) fail_read("invalid type for `" + std::string(field) + "`: expected a list");
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(read_string(e, field));
  return out;
}

std::optional<std::uint64_t> as_u64(const json* v) {
  if (!v || !v->is_number_unsigned()) return std::nullopt;
  return v->get<std::uint64_t>();
}

}  // namespace sorvane::app::state
