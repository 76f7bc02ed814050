#include "state/strict_json.h"

#include <limits>
#include <utility>

namespace sorvane::app::state {
namespace {

using nlohmann::json;

// Builds the document from the parser's events as nlohmann's own builder
// does, noting on the way each object's repeated keys, and stops at once
// when the nesting passes the limit. The parse with a callback filter (the
// way these checks were first made) looks the enclosing container over
// again at every object's end, so an array of many small objects cost the
// square of its length: this builder touches each value once. A frame keeps
// only the place it fills: the path to it is built when a repeat below it
// first needs it, once per frame.
class StrictBuilder : public nlohmann::json_sax<json> {
 public:
  // `repeated`: where repeated keys are noted; null to let the last value
  // win silently.
  StrictBuilder(json& root, RepeatedKeys* repeated) : root_(root), repeated_(repeated) {}

  bool too_deep() const { return too_deep_; }

  bool null() override { return scalar(nullptr); }
  bool boolean(bool v) override { return scalar(v); }
  bool number_integer(number_integer_t v) override { return scalar(v); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(v); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(v); }
  bool string(string_t& v) override { return scalar(v); }
  bool binary(binary_t& v) override { return scalar(json(v)); }
  bool start_object(std::size_t) override { return open(json::value_t::object); }
  bool start_array(std::size_t) override { return open(json::value_t::array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    Frame& top = frames_.back();
    auto [it, added] = top.value->get_ref<json::object_t&>().try_emplace(k);
    if (!added && repeated_) {
      RepeatedKeys& node = node_of(frames_.size() - 1);
      if (!node.here) node.here = k;
    }
    top.key = &it->first;
    top.member = &it->second;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Frame {
    json* value;
    const std::string* key = nullptr;  // of the member being read
    json* member = nullptr;  // its place
    RepeatedKeys* node = nullptr;  // made on the first repeat at or below this frame
  };

  // Puts a value where the innermost open container takes its next one
  // (a repeated key's new value replaces the old, as in nlohmann's DOM).
  json* put(json&& v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Frame& top = frames_.back();
    if (top.value->is_array()) {
      auto& elements = top.value->get_ref<json::array_t&>();
      elements.push_back(std::move(v));
      return &elements.back();
    }
    *top.member = std::move(v);
    return top.member;
  }
  bool scalar(json&& v) {
    put(std::move(v));
    return true;
  }
  bool open(json::value_t type) {
    if (frames_.size() >= kMaxJsonDepth) {
      too_deep_ = true;
      return false;
    }
    json* value = put(json(type));
    frames_.push_back({value});
    return true;
  }
  bool close() {
    frames_.pop_back();
    return true;
  }

  RepeatedKeys& node_of(std::size_t level) {
    Frame& frame = frames_[level];
    if (!frame.node) {
      if (level == 0) {
        frame.node = repeated_;
      } else {
        const Frame& parent = frames_[level - 1];
        // The element being read is the parent array's last one.
        auto& slot = node_of(level - 1).below[parent.value->is_object() ? *parent.key
                                                                         : std::to_string(parent.value->size() - 1)];
        if (!slot) slot = std::make_unique<RepeatedKeys>();
        frame.node = slot.get();
      }
    }
    return *frame.node;
  }

  json& root_;
  RepeatedKeys* repeated_;
  std::vector<Frame> frames_;
  bool too_deep_ = false;
};

// The document, or a discarded value when the text is refused.
json build(std::string_view text, RepeatedKeys* repeated) {
  json value;
  StrictBuilder builder(value, repeated);
  // strict: nothing but white space may follow the value.
  if (!json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, /*strict=*/true) ||
      builder.too_deep())
    return json(json::value_t::discarded);
  return value;
}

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
  doc.value = build(text, &doc.repeated);
  if (doc.value.is_discarded()) return std::nullopt;
  return doc;
}

json parse_json(std::string_view text) { return build(text, nullptr); }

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

std::optional<std::int64_t> as_i64(const json* v) {
  if (!v || !v->is_number_integer()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (v->is_number_unsigned() && v->get<std::uint64_t>() > kMax) return std::nullopt;
  return v->get<std::int64_t>();
}

}  // namespace sorvane::app::state
