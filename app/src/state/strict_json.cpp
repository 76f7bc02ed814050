#include "state/strict_json.h"

#include <limits>
#include <set>

namespace sorvane::app::state {
namespace {

using nlohmann::json;

// Follows the parser's events to note each object's keys and where a key
// came twice, and stops building the document once it is nested too deep.
// A frame holds only its own keys: the path to it is built when a repeat
// below it first needs it, once per frame.
class StrictEvents {
 public:
  explicit StrictEvents(RepeatedKeys& root) : root_(root) {}

  bool too_deep() const { return too_deep_; }

  bool on_event(json::parse_event_t event, const json& parsed) {
    // Refused anyway: everything after this is read past and discarded.
    if (too_deep_) return false;
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        if (frames_.size() >= kMaxJsonDepth) {
          too_deep_ = true;
          return false;
        }
        frames_.push_back({event == json::parse_event_t::object_start, {}, {}, 0, nullptr});
        break;
      case json::parse_event_t::key: {
        Frame& top = frames_.back();
        top.key = parsed.get_ref<const std::string&>();
        if (!top.keys.insert(top.key).second) {
          RepeatedKeys& node = node_of(frames_.size() - 1);
          if (!node.here) node.here = top.key;
        }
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
    std::set<std::string> keys;
    std::string key;  // of the member being read
    std::size_t index;  // of the element being read
    RepeatedKeys* node;  // made on the first repeat at or below this frame
  };

  RepeatedKeys& node_of(std::size_t level) {
    Frame& frame = frames_[level];
    if (!frame.node) {
      if (level == 0) {
        frame.node = &root_;
      } else {
        const Frame& parent = frames_[level - 1];
        auto& slot = node_of(level - 1).below[parent.object ? parent.key : std::to_string(parent.index)];
        if (!slot) slot = std::make_unique<RepeatedKeys>();
        frame.node = slot.get();
      }
    }
    return *frame.node;
  }
  void element_done() {
    if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
  }

  RepeatedKeys& root_;
  std::vector<Frame> frames_;
  bool too_deep_ = false;
};

[[noreturn]] void fail_read(std::string message) { throw ReadFailure{std::move(message)}; }

}  // namespace

const RepeatedKeys* member_repeats(const RepeatedKeys* keys, std::string_view key) {
  if (!keys) return nullptr;
  const auto it = keys->below.find(key);
  return it == keys->below.end() ? nullptr : it->second.get();
}

const RepeatedKeys* element_repeats(const RepeatedKeys* keys, std::size_t index) {
  return member_repeats(keys, std::to_string(index));
}

std::optional<StrictDoc> parse_strict(std::string_view text) {
  StrictDoc doc;
  StrictEvents events(doc.repeated);
  json::parser_callback_t cb = [&](int, json::parse_event_t event, json& parsed) {
    return events.on_event(event, parsed);
  };
  doc.value = json::parse(text.begin(), text.end(), cb, /*allow_exceptions=*/false);
  if (events.too_deep() || doc.value.is_discarded()) return std::nullopt;
  return doc;
}

json parse_json(std::string_view text) {
  bool too_deep = false;
  json::parser_callback_t cb = [&](int depth, json::parse_event_t event, json&) {
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    // `depth` counts the arrays and objects already open around this one.
    if (opens && static_cast<std::size_t>(depth) >= kMaxJsonDepth) too_deep = true;
    return !too_deep;
  };
  json value = json::parse(text.begin(), text.end(), cb, /*allow_exceptions=*/false);
  if (too_deep) return json(json::value_t::discarded);
  return value;
}

RecordReader::RecordReader(const json& value, const RepeatedKeys* repeated, std::vector<std::string> names,
                           Arrays arrays, const char* what)
    : value_(value), repeated_(repeated), names_(std::move(names)) {
  if (value.is_object()) {
    if (repeated_ && repeated_->here) fail_read("duplicate field `" + *repeated_->here + "`");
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

const RepeatedKeys* RecordReader::repeats_of(std::size_t index) const {
  return array_ ? element_repeats(repeated_, index) : member_repeats(repeated_, names_[index]);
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
