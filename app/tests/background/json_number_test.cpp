/*
 * Checks the text json_number gives a double, down to the smallest and largest finite values, and
 * that a missing or non-finite number becomes null.
 */
#include "background/json_number.h"

#include <limits>

#include <gtest/gtest.h>

namespace sorvane::app::background {
namespace {

TEST(JsonNumber, ShortestDigitsLaidOutAsThePagesWriteNumbers) {
  struct Case {
    double value;
    const char* text;
  };
  // Pairs around the switch to exponents: 1e20 is written out but 1e21 is not, and 0.000001 is
  // plain while 1.5e-7 is not. Negative zero loses its sign.
  const Case cases[] = {
      {0.0, "0"},           {-0.0, "0"},           {75.0, "75"},           {15000000.0, "15000000"},
      {0.1, "0.1"},         {-2.5, "-2.5"},        {1e20, "100000000000000000000"},
      {1e21, "1e+21"},      {1.5e21, "1.5e+21"},   {0.000001, "0.000001"}, {1.5e-7, "1.5e-7"},
      {123.456, "123.456"}, {1.0 / 3, "0.3333333333333333"},
      {5e-324, "5e-324"},   {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_number(c.value), c.text) << c.text;
  EXPECT_EQ(json_number(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(json_number(std::optional<double>{}), "null");
}

}  // namespace
}  // namespace sorvane::app::background
