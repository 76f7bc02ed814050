#pragma once
// ASCII white space as tools and configuration files use it (" \t\n\r\f\v").
// Unicode spaces are deliberately not trimmed here: they may be part of a
// value. Private to the machine detectors.

#include <string_view>

namespace sorvane::system {

inline bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

inline std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace sorvane::system
