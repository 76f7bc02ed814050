#include "background/json_number.h"

#include <charconv>
#include <cmath>

namespace sorvane::app::background {

std::string json_number(double value) {
  if (!std::isfinite(value)) return "null";
  char buf[64];
  // Without a format argument to_chars writes the shortest round-trip form.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc{}) return "null";
  return std::string(buf, end);
}

std::string json_number(const std::optional<double>& value) {
  return value ? json_number(*value) : std::string("null");
}

}  // namespace sorvane::app::background
