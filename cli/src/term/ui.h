#pragma once
// Colour and the text helpers every report is built with. Widths count
// Unicode scalar values; pad and truncate before painting, because escape
// sequences would count as characters.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sorvane/model.h"

namespace sorvane::cli::term {

enum class NamedColor {
  Black, Red, Green, Yellow, Blue, Magenta, Cyan, White, Default,
  BrightBlack, BrightRed, BrightGreen, BrightYellow, BrightBlue, BrightMagenta, BrightCyan, BrightWhite,
};
struct PaletteIndex {
  std::uint8_t index;
};
struct Rgb {
  std::uint8_t r, g, b;
};
using Color = std::variant<NamedColor, PaletteIndex, Rgb>;

enum class Effect { Dimmed, Italic, Underline, Blink, FastBlink, Reversed, Hidden, Strikethrough };

struct TextStyle {
  std::optional<Color> foreground;
  std::optional<Color> background;
  bool bold = false;
  std::array<bool, 8> effects{};  // indexed by Effect

  bool plain() const;
  // The SGR codes joined by ";" (foreground, background, bold, effects).
  std::string codes() const;

  static TextStyle fg(Color c) { TextStyle s; s.foreground = c; return s; }
  TextStyle& bolded() { bold = true; return *this; }
  TextStyle& with(Effect e) { effects[static_cast<std::size_t>(e)] = true; return *this; }
};

namespace style {
TextStyle bold();
TextStyle dimmed();
TextStyle cyan();
TextStyle bold_red();
TextStyle bold_yellow();
}  // namespace style

// Whether to colour one stream: --no-color, then NO_COLOR (non-empty), then
// TERM=dumb, then whether the stream is a terminal.
bool color_enabled(bool no_color, bool is_terminal);

class Painter {
 public:
  explicit Painter(bool color) : color_(color) {}
  bool enabled() const { return color_; }
  std::string paint(std::string_view text, const TextStyle& s) const;

 private:
  bool color_;
};

// One terminal line as pieces of text with their styles, so it can be cut to
// the terminal's width before it is painted.
struct Line {
  std::vector<std::pair<std::string, TextStyle>> parts;
  std::size_t width() const;  // characters
  // Cut to at most `width` characters, "…" last where cut.
  Line cut(std::size_t width) const;
  std::string paint(const Painter& painter) const;
};

enum class Depth { Basic, Xterm256, TrueColor };

// Decided once per process from COLORTERM and TERM.
Depth current_depth();
Depth depth_from(const char* colorterm, const char* term);

// Decided once per process from SORVANE_THEME, else COLORFGBG.
bool light_background();
bool light_background_from(const char* theme, const char* colorfgbg);

TextStyle tier_style(Tier t);
TextStyle tier_style(Tier t, Depth depth, bool light);

// A tier's word in a six-wide column. The caches table names the cheap tier
// "cache"; the cleanup plan and the checklist name it "cheap".
enum class TierWords { CachesTable, Plan };
std::string_view tier_word(Tier t, TierWords words);

// A finding's status as a nine-wide cell, painted by what it means.
std::string status_cell(Status s, const Painter& painter);

// Writes paths under the home folder as "~/...". The canonical home is tried
// before the home as given when they differ.
class PathShortener {
 public:
  explicit PathShortener(std::optional<std::string> home);
  std::string shorten(std::string_view path) const;
  const std::vector<std::string>& prefixes() const { return prefixes_; }

 private:
  std::vector<std::string> prefixes_;
};

std::string human_bytes(std::uint64_t n);
std::string thousands(std::uint64_t n);
std::string shell_quote(std::string_view text);
std::string pad_left(std::string_view text, std::size_t width);
std::string pad_right(std::string_view text, std::size_t width);
std::string truncate(std::string_view text, std::size_t width);
// Byte offset after the first `count` code points of valid UTF-8 text (the
// whole text when it has fewer), so text is cut on a character boundary.
std::size_t prefix_bytes(std::string_view text, std::size_t count);
// ASCII white space removed from both ends.
std::string_view trim(std::string_view s);
// A duration in seconds, for "{:.2f}s" texts.
double seconds(std::chrono::nanoseconds d);

}  // namespace sorvane::cli::term
