/*
 * Parses version texts and orders them by precedence. Parsing cuts off the build part, then the
 * pre-release, and requires three plain numbers in what is left. Comparison goes through major,
 * minor and patch, and looks at the pre-release only when those are equal.
 */
#include "update/version.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <vector>

namespace sorvane::app::update {

namespace {

std::optional<uint64_t> number(std::string_view s) {
  // "0" is a number but "01" is not.
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end check refuses "12a", and a value too large for 64 bits fails through ec instead of
  // wrapping.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    // Running one step past the end emits the last part too. Empty parts are kept, so "1..3" gives
    // three parts and the empty one is refused later.
    if (i == s.size() || s[i] == sep) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

bool identifiers_ok(std::string_view s) {
  for (auto part : split(s, '.')) {
    if (part.empty()) return false;
    for (char c : part)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
  }
  return true;
}

// -1, 0 or 1 for two non-empty pre-release texts.
int compare_pre(std::string_view a, std::string_view b) {
  auto pa = split(a, '.'), pb = split(b, '.');
  // Numbers compare by value, so rc.2 sorts before rc.10; as text it would be the other way round.
  for (size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    auto na = number(pa[i]), nb = number(pb[i]);
    if (na && nb) {
      if (*na != *nb) return *na < *nb ? -1 : 1;
    } else if (na || nb) {
      return na ? -1 : 1;  // numeric identifiers sort first
    } else if (pa[i] != pb[i]) {
      return pa[i] < pb[i] ? -1 : 1;
    }
  }
  if (pa.size() == pb.size()) return 0;
  // With all shared parts equal, the longer text is higher: rc sorts before rc.1.
  return pa.size() < pb.size() ? -1 : 1;
}

}  // namespace

std::optional<context::SemVer> parse_version(std::string_view text) {
  if (!text.empty() && text[0] == 'v') text.remove_prefix(1);
  context::SemVer v;
  // The build part goes first because it may itself contain a dash: in "1.2.3+a-b" there is no
  // pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (!identifiers_ok(v.build)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    if (!identifiers_ok(v.pre)) return std::nullopt;
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto ma = number(core[0]), mi = number(core[1]), pa = number(core[2]);
  if (!ma || !mi || !pa) return std::nullopt;
  v.major = *ma;
  v.minor = *mi;
  v.patch = *pa;
  return v;
}

bool is_newer(const context::SemVer& candidate, const context::SemVer& current) {
  if (candidate.major != current.major) return candidate.major > current.major;
  if (candidate.minor != current.minor) return candidate.minor > current.minor;
  if (candidate.patch != current.patch) return candidate.patch > current.patch;
  // At equal numbers, 1.2.3 is newer than 1.2.3-rc.1 but not the reverse, and two plain releases
  // are not newer than each other.
  if (candidate.pre.empty() || current.pre.empty()) return candidate.pre.empty() && !current.pre.empty();
  return compare_pre(candidate.pre, current.pre) > 0;
}

}  // namespace sorvane::app::update
