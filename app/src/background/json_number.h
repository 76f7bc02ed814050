#pragma once
// Doubles in the background tasks' JSON payloads: the shortest decimal form
// that reads back to the same value, and null for NaN and the infinities
// (which JSON has no word for).

#include <optional>
#include <string>

namespace sorvane::app::background {

std::string json_number(double value);
// null when absent.
std::string json_number(const std::optional<double>& value);

}  // namespace sorvane::app::background
