/*
 * Decides which findings a cleaning run picks, by glob pattern and by age. For patterns,
 * candidates_of turns a finding into the texts it may be known by, and matches_any tries each
 * pattern on them with glob_match until one fits. For age, parse_age_days turns text into a count
 * of days, and old_enough compares such a count with what idle_days_of gives for the finding. The
 * two filters share no state, and text that is not valid UTF-8 is made lossy before it is
 * compared.
 */
#include "sorvane/clean/select.h"

#include <limits>

#include "base/parse_int.h"
#include "base/process/text.h"
#include "base/utf8.h"
#include "last_component.h"

namespace sorvane::clean {
namespace {

// Code points of text; invalid bytes count as U+FFFD, as everywhere else.
std::u32string decode(std::string_view bytes) {
  const std::string text = is_valid_utf8(bytes) ? std::string(bytes) : lossy_utf8(bytes);
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length, which holds because text is valid UTF-8 by now.
    // Example: C3 A9 has length 2, so cp starts as 3 and becomes (3 << 6) | 0x29 = U+00E9.
    const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::optional<std::uint64_t> days_per_unit(std::string_view unit) {
  struct Unit {
    std::string_view name;
    std::uint64_t days;
  };
  static constexpr Unit kUnits[] = {
      {"", 1},     {"d", 1},      {"day", 1},     {"days", 1},   {"w", 7},
      {"week", 7}, {"weeks", 7},  {"mo", 30},     {"month", 30}, {"months", 30},
      {"y", 365},  {"year", 365}, {"years", 365},
  };
  for (const auto& u : kUnits)
    if (u.name == unit) return u.days;
  return std::nullopt;
}

}  // namespace

std::vector<std::string> candidates_of(const Finding& f) {
  std::vector<std::string> out;
  out.reserve(5);
  out.push_back(f.id);
  out.push_back(f.kind);
  out.push_back(lossy_path(f.path));
  if (const auto it = f.details.find("name"); it != f.details.end() && it->is_string())
    out.push_back(it->get<std::string>());
  if (const auto name = last_component(f.path)) out.push_back(lossy_utf8(*name));
  return out;
}

// Walks both texts once and remembers only the latest "*". On a mismatch that star takes one more
// code point and matching resumes behind it. Example: "a*bc" on "abbc" first pairs b with the
// first b, fails on c, then retries from the second b and succeeds. Case matters, and the whole
// text must match.
bool glob_match(std::string_view pattern_bytes, std::string_view text_bytes) {
  const std::u32string pattern = decode(pattern_bytes);
  const std::u32string text = decode(text_bytes);
  std::size_t p = 0, t = 0;
  std::optional<std::size_t> star;  // pattern position of the remembered "*"
  std::size_t mark = 0;             // text position where that star began
  while (t < text.size()) {
    // The star is tried before a literal match, so that a "*" in the pattern
    // facing a "*" in the text still stands for any run.
    if (p < pattern.size() && pattern[p] == U'*') {
      star = p;
      mark = t;
      ++p;
    } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star) {
      t = ++mark;
      p = *star + 1;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

bool matches_any(const std::vector<std::string>& patterns, const std::vector<std::string>& candidates) {
  // No patterns means no filter, so everything matches.
  if (patterns.empty()) return true;
  for (const auto& pattern : patterns)
    for (const auto& c : candidates)
      if (glob_match(pattern, c)) return true;
  return false;
}

// A number with an optional unit, in days: "2 Weeks" becomes "2 weeks", then 2 * 7 = 14. A bare
// number counts as days; a missing number or an unknown unit gives nothing.
std::optional<std::uint64_t> parse_age_days(std::string_view text) {
  std::string s(sorvane::process::trim_space(lossy_utf8(text)));
  // Only ASCII letters fold, so the bytes of every other code point stay whole.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  const auto number = parse_u64(std::string_view(s).substr(0, digits));
  if (!number) return std::nullopt;
  const auto per_unit = days_per_unit(sorvane::process::trim_space(std::string_view(s).substr(digits)));
  if (!per_unit) return std::nullopt;
  // Checked by division before multiplying, so an overflow is refused instead of wrapping to a
  // small age. The zero test keeps the division valid.
  if (*number != 0 && *per_unit > std::numeric_limits<std::uint64_t>::max() / *number) return std::nullopt;
  return *number * *per_unit;
}

// A usable idle_days detail wins over last_activity. A negative one counts as 0; an unsigned one
// above the int64 maximum is passed over, as is a value that is no integer.
std::optional<std::uint64_t> idle_days_of(const Finding& f, std::int64_t now_secs) {
  if (const auto it = f.details.find("idle_days"); it != f.details.end()) {
    if (it->is_number_unsigned()) {
      const auto v = it->get<std::uint64_t>();
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return v;
    } else if (it->is_number_integer()) {
      const auto v = it->get<std::int64_t>();
      return v < 0 ? 0 : static_cast<std::uint64_t>(v);
    }
  }
  if (!f.last_activity) return std::nullopt;
  if (*f.last_activity >= now_secs) return 0;
  // The difference of two int64 values always fits in uint64.
  const std::uint64_t elapsed = static_cast<std::uint64_t>(now_secs) - static_cast<std::uint64_t>(*f.last_activity);
  return elapsed / 86400;
}

bool old_enough(const Finding& f, std::optional<std::uint64_t> older_than_days, std::int64_t now_secs) {
  if (!older_than_days) return true;
  const auto idle = idle_days_of(f, now_secs);
  // A finding of unknown age does not pass once a limit is set.
  return idle && *idle >= *older_than_days;
}

}  // namespace sorvane::clean
