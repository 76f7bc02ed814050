/*
 * Turns styles, tiers, paths, sizes and plain text into the strings that reports print. A
 * TextStyle is reduced to SGR codes, and Painter wraps text in them only when colour is on and the
 * style sets something. Tier colours also depend on a colour depth and a light or dark background,
 * both read from the environment on first use and then kept for the process. Padding and cutting
 * count code points, so text has to be measured, padded and cut before it is painted; Line keeps
 * text and style apart until that last step.
 */
#include "term/ui.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "base/paths.h"
#include "base/printable.h"
#include "base/utf8.h"

namespace sorvane::cli::term {

namespace {

// `base` is 30 for foreground and 40 for background. The arithmetic relies on the order of
// NamedColor: the first eight add their index, Default adds 9, and the bright ones start again
// from 60. Red as foreground is 30 + 1 = 31; BrightBlue has index 13 and BrightBlack 9, so it is
// 30 + 60 + 4 = 94.
std::string color_codes(const Color& c, int base) {
  if (auto* n = std::get_if<NamedColor>(&c)) {
    int i = static_cast<int>(*n);
    if (i < 8) return std::to_string(base + i);
    if (*n == NamedColor::Default) return std::to_string(base + 9);
    return std::to_string(base + 60 + (i - static_cast<int>(NamedColor::BrightBlack)));
  }
  // Extended colours hang off base + 8: palette entry 121 as foreground becomes "38;5;121", and
  // the RGB form below uses "2" and three numbers in the same place.
  if (auto* p = std::get_if<PaletteIndex>(&c)) return fmt::format("{};5;{}", base + 8, p->index);
  const auto& rgb = std::get<Rgb>(c);
  return fmt::format("{};2;{};{};{}", base + 8, rgb.r, rgb.g, rgb.b);
}

// Folds only A to Z, so the result does not depend on the locale and bytes outside ASCII must
// match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool TextStyle::plain() const {
  if (foreground || background || bold) return false;
  for (bool e : effects)
    if (e) return false;
  return true;
}

std::string TextStyle::codes() const {
  std::vector<std::string> parts;
  if (foreground) parts.push_back(color_codes(*foreground, 30));
  if (background) parts.push_back(color_codes(*background, 40));
  if (bold) parts.push_back("1");
  // Code 1 is bold, so effects start at 2 and follow the order of Effect: Dimmed at index 0 gives
  // 2, Strikethrough at index 7 gives 9. Reordering the enum would change the codes.
  for (std::size_t i = 0; i < effects.size(); ++i)
    if (effects[i]) parts.push_back(std::to_string(i + 2));
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ';';
    out += p;
  }
  return out;
}

namespace style {
TextStyle bold() { TextStyle s; s.bold = true; return s; }
TextStyle dimmed() { TextStyle s; return s.with(Effect::Dimmed); }
TextStyle cyan() { return TextStyle::fg(NamedColor::Cyan); }
TextStyle bold_red() { return TextStyle::fg(NamedColor::Red).bolded(); }
TextStyle bold_yellow() { return TextStyle::fg(NamedColor::Yellow).bolded(); }
}  // namespace style

bool color_enabled(bool no_color, bool is_terminal) {
  if (no_color) return false;
  if (const char* v = std::getenv("NO_COLOR"); v && *v) return false;
  if (const char* t = std::getenv("TERM"); t && std::strcmp(t, "dumb") == 0) return false;
  return is_terminal;
}

std::string Painter::paint(std::string_view text, const TextStyle& s) const {
  // A plain style has no codes, and wrapping it would emit an empty "\x1b[m" plus a reset for
  // nothing.
  if (!color_ || s.plain()) return std::string(text);
  return "\x1b[" + s.codes() + "m" + std::string(text) + "\x1b[0m";
}

// COLORTERM is asked first and must match a whole word, while TERM need only contain "256color".
// With "truecolor" and "xterm-256color" together the answer is therefore TrueColor. Null stands
// for an unset variable.
Depth depth_from(const char* colorterm, const char* term) {
  if (colorterm && is_valid_utf8(colorterm) &&
      (ascii_iequals(colorterm, "truecolor") || ascii_iequals(colorterm, "24bit")))
    return Depth::TrueColor;
  if (term && is_valid_utf8(term) && std::string_view(term).find("256color") != std::string_view::npos)
    return Depth::Xterm256;
  return Depth::Basic;
}

Depth current_depth() {
  // Changes to the environment after the first call are not seen; depth_from takes the values as
  // arguments instead.
  static const Depth d = depth_from(std::getenv("COLORTERM"), std::getenv("TERM"));
  return d;
}

bool light_background_from(const char* theme, const char* colorfgbg) {
  if (theme && is_valid_utf8(theme)) {
    if (ascii_iequals(theme, "dark")) return false;
    if (ascii_iequals(theme, "light")) return true;
  }
  // Reached also when the theme is set to something other than "dark" or "light"; without a usable
  // COLORFGBG the background counts as dark.
  if (!colorfgbg || !is_valid_utf8(colorfgbg)) return false;
  std::string_view v(colorfgbg);
  // The background is the last field, however many there are: "0;15" leaves "15" and is light,
  // "15;0" leaves "0" and is dark.
  if (auto semi = v.rfind(';'); semi != std::string_view::npos) v = v.substr(semi + 1);
  v = trim(v);
  return v == "7" || v == "15";
}

bool light_background() {
  static const bool light = light_background_from(std::getenv("SORVANE_THEME"), std::getenv("COLORFGBG"));
  return light;
}

// `light` matters only for the two richer depths; Basic uses named colours, whose shades the
// terminal picks. The inner switches have no default, so a tier without a case leaves through the
// break and gets a plain style.
TextStyle tier_style(Tier t, Depth depth, bool light) {
  switch (depth) {
    case Depth::Basic:
      switch (t) {
        case Tier::Regenerable: return TextStyle::fg(NamedColor::Green);
        case Tier::RegenerableExpensive: return TextStyle::fg(NamedColor::Yellow);
        case Tier::Review: return TextStyle::fg(NamedColor::BrightBlue);
      }
      break;
    case Depth::Xterm256:
      switch (t) {
        case Tier::Regenerable: return TextStyle::fg(PaletteIndex{light ? std::uint8_t{29} : std::uint8_t{121}});
        case Tier::RegenerableExpensive:
          return TextStyle::fg(PaletteIndex{light ? std::uint8_t{130} : std::uint8_t{215}});
        case Tier::Review: return TextStyle::fg(PaletteIndex{light ? std::uint8_t{62} : std::uint8_t{111}});
      }
      break;
    case Depth::TrueColor:
      switch (t) {
        case Tier::Regenerable: return TextStyle::fg(light ? Rgb{11, 138, 87} : Rgb{110, 240, 176});
        case Tier::RegenerableExpensive: return TextStyle::fg(light ? Rgb{163, 95, 0} : Rgb{255, 193, 94});
        case Tier::Review: return TextStyle::fg(light ? Rgb{58, 87, 209} : Rgb{146, 169, 255});
      }
      break;
  }
  return {};
}

TextStyle tier_style(Tier t) { return tier_style(t, current_depth(), light_background()); }

PathShortener::PathShortener(std::optional<std::string> home) {
  if (!home) return;
  char buf[PATH_MAX];
  // realpath fails for a home that does not exist, and then only the given spelling is kept. The
  // canonical form goes in first because shorten stops at the first prefix that matches.
  if (::realpath(home->c_str(), buf) && !paths_equal(buf, *home)) prefixes_.emplace_back(buf);
  prefixes_.push_back(std::move(*home));
}

// Works on components: those of the prefix are skipped and the rest joined after "~", so the home
// itself becomes "~" alone. With no home there are no prefixes, and the path only passes through
// printable.
std::string PathShortener::shorten(std::string_view path) const {
  for (const auto& prefix : prefixes_) {
    if (!at_or_below(path, prefix)) continue;
    auto all = path_components(path);
    auto skip = path_components(prefix).size();
    if (all.size() <= skip) return "~";
    std::string out = "~";
    for (std::size_t i = skip; i < all.size(); ++i) {
      out += '/';
      out += all[i];
    }
    return printable(out);
  }
  return printable(path);
}

std::string human_bytes(std::uint64_t n) {
  if (n < 1000) return fmt::format("{} B", n);
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
  double x = static_cast<double>(n) / 1000.0;
  std::size_t unit = 0;
  // Moves up a unit slightly before 1000: 999,999 bytes is 999.999 KB and becomes "1.0 MB". PB is
  // the last unit, so larger values just grow there.
  while (x >= 999.95 && unit + 1 < std::size(kUnits)) {
    x /= 1000.0;
    ++unit;
  }
  // 99.95 would round to "100.0" with one decimal, so from there on the decimal is dropped:
  // 123,400,000 bytes gives "123 MB".
  return x < 99.95 ? fmt::format("{:.1f} {}", x, kUnits[unit]) : fmt::format("{:.0f} {}", x, kUnits[unit]);
}

std::string thousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits remains: for "1234" that is at i = 1.
    // The i > 0 test keeps "123" from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Quotes unconditionally; whether text needs quoting is for the caller to decide. An interactive
// shell may expand "!" inside double quotes, so text containing it is put in single quotes.
std::string shell_quote(std::string_view text) {
  std::string out;
  if (text.find('!') != std::string_view::npos) {
    out = "'";
    for (char c : text) {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's! becomes 'it'\''s!'.
      if (c == '\'') out += "'\\''";
      else out += c;
    }
    return out + "'";
  }
  out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string pad_left(std::string_view text, std::size_t width) {
  std::size_t n = code_points(text);
  return n >= width ? std::string(text) : std::string(width - n, ' ') + std::string(text);
}

std::string pad_right(std::string_view text, std::size_t width) {
  std::size_t n = code_points(text);
  return n >= width ? std::string(text) : std::string(text) + std::string(width - n, ' ');
}

std::size_t Line::width() const {
  std::size_t n = 0;
  for (const auto& [text, style] : parts) n += code_points(text);
  return n;
}

Line Line::cut(std::size_t width) const {
  if (this->width() <= width) return *this;
  Line out;
  // One character is reserved for the ellipsis. Cutting "abc" + "defg" to 5 leaves room for 4:
  // "abc" fits, then "d", giving "abcd…". The total exceeds the width here, so some piece is sure
  // not to fit, and the ellipsis takes that piece's style.
  std::size_t room = width == 0 ? 0 : width - 1;
  TextStyle last_style;
  for (const auto& [text, style] : parts) {
    last_style = style;
    std::size_t n = code_points(text);
    if (n <= room) {
      out.parts.emplace_back(text, style);
      room -= n;
      continue;
    }
    out.parts.emplace_back(text.substr(0, prefix_bytes(text, room)), style);
    break;
  }
  out.parts.emplace_back("…", last_style);
  return out;
}

std::string Line::paint(const Painter& painter) const {
  std::string out;
  for (const auto& [text, style] : parts) out += painter.paint(text, style);
  return out;
}

std::size_t prefix_bytes(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  while (i < text.size() && count > 0) {
    // Steps over a lead byte, then over its continuation bytes (10xxxxxx), so a two-byte character
    // counts once and is not split.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    --count;
  }
  return i;
}

std::string truncate(std::string_view text, std::size_t width) {
  if (code_points(text) <= width) return std::string(text);
  if (width == 0) return "…";
  return std::string(text.substr(0, prefix_bytes(text, width - 1))) + "…";
}

std::string_view trim(std::string_view s) {
  const char* ws = " \t\n\r\f\v";
  auto b = s.find_first_not_of(ws);
  // For text that is all white space, substr at npos would throw. The result is otherwise a view
  // into the argument and must not outlive it.
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

double seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

std::string_view tier_word(Tier t, TierWords words) {
  switch (t) {
    case Tier::Regenerable: return words == TierWords::CachesTable ? "cache" : "cheap";
    case Tier::RegenerableExpensive: return "costly";
    case Tier::Review: return "review";
  }
  return "";
}

// Padding comes before painting, since escape sequences would count towards the width; 9 is the
// length of "REMOVABLE".
std::string status_cell(Status s, const Painter& painter) {
  switch (s) {
    case Status::Active: return painter.paint(pad_right("ACTIVE", 9), style::dimmed());
    case Status::Removable: return painter.paint(pad_right("REMOVABLE", 9), tier_style(Tier::Regenerable).bolded());
    case Status::Review: return painter.paint(pad_right("REVIEW", 9), tier_style(Tier::Review).bolded());
    case Status::Orphan: return painter.paint(pad_right("ORPHAN", 9), TextStyle::fg(NamedColor::Magenta).bolded());
  }
  return {};
}

}  // namespace sorvane::cli::term
