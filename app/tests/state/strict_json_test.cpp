#include "state/strict_json.h"

#include <gtest/gtest.h>

#include "state/settings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sorvane::app::state {
namespace {

std::string nested_arrays(std::size_t depth, std::string_view inside = "1") {
  return std::string(depth, '[') + std::string(inside) + std::string(depth, ']');
}

// {"<key>":{"<key>":...{"<key>":<inside>}...}}
std::string nested_objects(std::size_t depth, const std::string& key, std::string_view inside = "1") {
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) out += "{\"" + key + "\":";
  out += inside;
  out.append(depth, '}');
  return out;
}

// {"ok":1,"x":<value>}
std::string member_holding(const std::string& value) {
  std::string out = R"({"ok":1,"x":)";
  out += value;
  out += '}';
  return out;
}

// {"<key>":1,"<key>":1,...} with the member `times` times.
std::string repeated_member(const std::string& key, int times) {
  std::string out = "{";
  for (int i = 0; i < times; ++i) {
    if (i > 0) out += ',';
    out += '"';
    out += key;
    out += "\":1";
  }
  out += '}';
  return out;
}

// Each document either parses or is refused like invalid JSON. The deep ones
// once cost time and memory by the square of their depth (35 s and 1.7 GB
// for 80 KB) or overflowed the stack when written back; the whole table now
// reads in a moment, so a return of that cost shows as a test run that
// exceeds its time limit.
TEST(StrictJson, CraftedDocumentsParseOrAreRefusedWhole) {
  const std::string long_key(10000, 'k');
  struct Case {
    const char* name;
    std::string text;
    bool parses;
  };
  const Case cases[] = {
      {"arrays at the depth limit", nested_arrays(kMaxJsonDepth), true},
      {"arrays one past it", nested_arrays(kMaxJsonDepth + 1), false},
      {"objects at the depth limit", nested_objects(kMaxJsonDepth, "a"), true},
      {"objects one past it", nested_objects(kMaxJsonDepth + 1, "a"), false},
      {"100,000 arrays deep", nested_arrays(100000), false},
      {"100,000 objects deep", nested_objects(100000, "a"), false},
      {"deep below a good member", member_holding(nested_arrays(100000)), false},
      {"deep and unclosed", std::string(100000, '['), false},
      {"a long key at every level", nested_objects(kMaxJsonDepth, long_key), true},
      {"a long key at every level, repeated at the bottom",
       nested_objects(kMaxJsonDepth - 1, long_key, repeated_member(long_key, 2)), true},
      {"many repeats deep down", nested_objects(kMaxJsonDepth - 1, "a", repeated_member("r", 20000)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = parse_strict(c.text);
    EXPECT_EQ(doc.has_value(), c.parses);
    EXPECT_EQ(!parse_json(c.text).is_discarded(), c.parses);
    // What parses can be written back without running out of stack.
    if (doc) {
      EXPECT_EQ(nlohmann::json::parse(doc->value.dump()), doc->value);
    }
  }
}

// "[{},{},...]" with `count` elements; the one at `odd` (when given) is
// `odd_text` instead.
std::string many_objects(std::size_t count, std::size_t odd = SIZE_MAX, const std::string& odd_text = "") {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += i == odd ? odd_text : "{}";
  }
  out += ']';
  return out;
}

// Arrays of many small objects once cost every reader the square of their
// length (a 1 MiB settings file read for 40 s); their time is measured in
// bench/json_parse.cpp. What they must give is the whole value, with a
// repeat found at its index.
TEST(StrictJson, ManySmallObjectsReadWhole) {
  constexpr std::size_t kCount = 20000;
  const std::size_t last = kCount - 1;
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::size_t> repeat_at;  // the element that repeats a key
  };
  const Case cases[] = {
      {"empty objects", many_objects(kCount), std::nullopt},
      {"a repeat in the last", many_objects(kCount, last, R"({"k":1,"k":[2]})"), last},
      {"a repeat in one far in", many_objects(kCount, 12345, R"({"k":1,"j":{},"k":[2]})"), 12345},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = parse_strict(c.text);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->value.is_array());
    EXPECT_EQ(doc->value.size(), kCount);
    const nlohmann::json plain = parse_json(c.text);
    EXPECT_EQ(plain, doc->value);
    if (!c.repeat_at) {
      EXPECT_TRUE(doc->repeated.empty());
      EXPECT_EQ(plain[last], nlohmann::json::object());
      continue;
    }
    EXPECT_FALSE(doc->repeated.here);
    EXPECT_EQ(doc->repeated.below.size(), 1u) << "only the element that repeats is noted";
    const RepeatedKeys* at = element_repeats(&doc->repeated, *c.repeat_at);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->here, "k");
    EXPECT_EQ(plain[*c.repeat_at]["k"], nlohmann::json::array({2})) << "the last value wins";
  }

  // The settings file of the hang, with them under a member the reader
  // does not know.
  const std::string settings = R"({"onboarded":true,"x":)" + many_objects(kCount) + "}";
  const auto read = read_settings_text(settings);
  ASSERT_TRUE(read.ok());
  EXPECT_TRUE(read.value().onboarded);
}

TEST(StrictJson, RepeatedKeysAreFoundWhereTheyAre) {
  const RepeatedKeys* none = nullptr;
  const auto doc = parse_strict(R"({"a":[{"x":1},{"x":1,"y":2,"x":3,"y":4}],"b":{"c":{"z":1,"z":1}},"d":{}})");
  ASSERT_TRUE(doc);
  const RepeatedKeys& root = doc->repeated;
  EXPECT_FALSE(root.here);
  EXPECT_EQ(element_repeats(member_repeats(&root, "a"), 0), none);
  const RepeatedKeys* second = element_repeats(member_repeats(&root, "a"), 1);
  ASSERT_NE(second, none);
  EXPECT_EQ(second->here, "x");  // the first key repeated
  EXPECT_EQ(member_repeats(member_repeats(&root, "b"), "c")->here, "z");
  EXPECT_FALSE(member_repeats(&root, "b")->here);
  EXPECT_EQ(member_repeats(&root, "d"), none);
  EXPECT_EQ(member_repeats(none, "a"), none);

  // Deep down, at the limit.
  const auto deep = parse_strict(nested_objects(kMaxJsonDepth - 1, "a", R"({"k":1,"k":2})"));
  ASSERT_TRUE(deep);
  const RepeatedKeys* at = &deep->repeated;
  for (std::size_t i = 0; i + 1 < kMaxJsonDepth; ++i) at = member_repeats(at, "a");
  ASSERT_NE(at, none);
  EXPECT_EQ(at->here, "k");

  const auto clean = parse_strict(nested_objects(kMaxJsonDepth, "a"));
  ASSERT_TRUE(clean);
  EXPECT_TRUE(clean->repeated.empty());

  // parse_json keeps nlohmann's own rule: the last value wins.
  EXPECT_EQ(parse_json(R"({"k":1,"k":2})"), (nlohmann::json{{"k", 2}}));
}

TEST(StrictJson, ARecordReaderNamesTheRepeatedKeyOfItsOwnObject) {
  const auto doc = parse_strict(R"({"outer":{"k":1,"k":2},"other":{"j":1,"j":1}})");
  ASSERT_TRUE(doc);
  RecordReader top(doc->value, &doc->repeated, {"outer"}, RecordReader::Arrays::refused, "struct Top");
  try {
    RecordReader inner(top.need(0), top.repeats_of(0), {"k"}, RecordReader::Arrays::refused, "struct Inner");
    ADD_FAILURE() << "the repeat was not seen";
  } catch (const ReadFailure& e) {
    EXPECT_EQ(e.message, "duplicate field `k`");
  }
}

}  // namespace
}  // namespace sorvane::app::state
