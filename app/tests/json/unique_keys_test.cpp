/*
 * Checks that parse_unique_keys gives a value for one complete JSON text and nothing when an
 * object repeats a key, the text is cut short or more follows it, and that numbers keep their
 * kind.
 */
#include "json/unique_keys.h"

#include <gtest/gtest.h>

namespace sorvane::app::json {
namespace {

TEST(ParseUniqueKeys, RefusesRepeatedKeysAtAnyDepthAndTrailingText) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {R"({"a":1,"b":2})", true},
      {" {\"a\":1}\r\n", true},
      {R"({"a":1,"a":1})", false},
      {R"({"x":[{"a":1,"a":2}]})", false},
      {R"({"x":{"a":1},"y":{"a":1}})", true},  // equal keys in sibling objects are fine
      {R"({"a":{"b":1},"b":2})", true},        // a nested key does not count for its parent
      {R"({"a":{"b":1,"c":{}},"a":2})", false},
      {R"({"a":1} {"b":2})", false},
      {R"({"a":1}x)", false},
      {"", false},
      {"{\"a\":", false},
      {"[1,2]", true},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_unique_keys(c.text).has_value(), c.ok) << c.text;
}

TEST(ParseUniqueKeys, KeepsNumberKinds) {
  const auto v = parse_unique_keys(R"({"u":5,"n":-5,"f":1.0,"e":1e3})");
  ASSERT_TRUE(v);
  EXPECT_TRUE((*v)["u"].is_number_unsigned());
  // is_number_integer also holds for unsigned values, so the second check is what shows that -5
  // was stored as signed.
  EXPECT_TRUE((*v)["n"].is_number_integer() && !(*v)["n"].is_number_unsigned());
  EXPECT_TRUE((*v)["f"].is_number_float());
  EXPECT_TRUE((*v)["e"].is_number_float());
}

}  // namespace
}  // namespace sorvane::app::json
