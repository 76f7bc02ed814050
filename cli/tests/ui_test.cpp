/*
 * Pins the formatting and terminal helpers for sizes, digit groups, shell quoting, padding,
 * colours and shortened paths. The helpers are called directly and their results compared with
 * fixed text or values, often from a table of edge cases. Two tests depend on the system: the
 * colour rules read NO_COLOR and TERM from the process environment, and the path shortener follows
 * a real symbolic link in a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdint>
#include <limits>

#include "fixture.h"
#include "term/ui.h"

namespace sorvane::cli::term {
namespace {

TEST(HumanBytes, Boundaries) {
  // Units step by 1000. The value rounded to one decimal picks the form: 99,950 is 99.95 KB,
  // rounds to 100.0 and so loses its decimal. 999,500 is still below 1000.0 KB, so it stays in KB
  // and prints as "1000 KB", while 999,950 reaches 1000.0 and moves up to "1.0 MB". PB is the last
  // unit, so the largest value runs to five digits.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1.0 KB"},
      {1500, "1.5 KB"},
      {99'949, "99.9 KB"},
      {99'950, "100 KB"},
      {999'499, "999 KB"},
      {999'500, "1000 KB"},
      {999'949, "1000 KB"},
      {999'950, "1.0 MB"},
      {1'234'567'890, "1.2 GB"},
      {1'000'000'000'000'000, "1.0 PB"},
      {std::numeric_limits<std::uint64_t>::max(), "18447 PB"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(human_bytes(n), want) << n;
}

TEST(Thousands, Groups) {
  EXPECT_EQ(thousands(0), "0");
  EXPECT_EQ(thousands(999), "999");
  EXPECT_EQ(thousands(1000), "1,000");
  EXPECT_EQ(thousands(1234567), "1,234,567");
  EXPECT_EQ(thousands(std::numeric_limits<std::uint64_t>::max()), "18,446,744,073,709,551,615");
}

TEST(ShellQuote, Forms) {
  // Double quotes are the normal form, with backslash, double quote, dollar and backtick escaped.
  // A "!" switches to single quotes, because an interactive shell may expand history inside double
  // quotes; a single quote in the text then closes the string, adds an escaped quote and opens it
  // again.
  const std::pair<const char*, const char*> cases[] = {
      {"a b", "\"a b\""},
      {"git", "\"git\""},
      {"", "\"\""},
      {"it's!", "'it'\\''s!'"},
      {"a\\b\"c$d`e", "\"a\\\\b\\\"c\\$d\\`e\""},
      {"$x!", "'$x!'"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(shell_quote(in), want) << in;
}

TEST(PadAndTruncate, CountCodePoints) {
  // The limit includes the ellipsis, so a limit of 9 keeps 8 characters. A limit of 0 still gives
  // the ellipsis. Widths count code points, not bytes: "é" is two bytes in UTF-8 but fills one
  // place.
  EXPECT_EQ(truncate("0123456789", 10), "0123456789");
  EXPECT_EQ(truncate("0123456789", 9), "01234567…");
  EXPECT_EQ(truncate("0123456789", 0), "…");
  EXPECT_EQ(truncate("éééé", 3), "éé…");
  EXPECT_EQ(pad_right("café", 6), "café  ");
  EXPECT_EQ(pad_left("café", 6), "  café");
  // Padding never cuts a text that is already too wide.
  EXPECT_EQ(pad_right("longer", 3), "longer");
}

TEST(Painter, SgrCodeOrder) {
  Painter on(true);
  EXPECT_EQ(on.paint("x", style::bold_red()), "\x1b[31;1mx\x1b[0m");
  EXPECT_EQ(on.paint("x", style::dimmed()), "\x1b[2mx\x1b[0m");
  // An empty style adds no codes, not even the reset.
  EXPECT_EQ(on.paint("x", TextStyle{}), "x");
  TextStyle all = TextStyle::fg(Rgb{1, 2, 3});
  all.background = NamedColor::BrightWhite;
  all.bold = true;
  // Bold gives code 1 and the eight effects give 2 to 9. The codes come out as foreground,
  // background, then effects, whatever order they were set in.
  for (int e = 0; e < 8; ++e) all.with(static_cast<Effect>(e));
  EXPECT_EQ(on.paint("x", all), "\x1b[38;2;1;2;3;107;1;2;3;4;5;6;7;8;9mx\x1b[0m");
  TextStyle idx = TextStyle::fg(PaletteIndex{121});
  idx.background = PaletteIndex{7};
  EXPECT_EQ(on.paint("x", idx), "\x1b[38;5;121;48;5;7mx\x1b[0m");
  EXPECT_EQ(on.paint("x", TextStyle::fg(NamedColor::Default)), "\x1b[39mx\x1b[0m");
  EXPECT_EQ(on.paint("x", TextStyle::fg(NamedColor::BrightBlue)), "\x1b[94mx\x1b[0m");
  EXPECT_EQ(Painter(false).paint("x", all), "x");
}

TEST(ColorEnabled, EnvironmentRules) {
  struct Case {
    const char* no_color;
    const char* term;
    bool flag;
    bool tty;
    bool want;
  };
  // An empty NO_COLOR counts as unset, and TERM must be exactly "dumb" to turn colour off. The
  // flag or a missing terminal is enough on its own.
  const Case cases[] = {
      {nullptr, "xterm", false, true, true},   {"", "xterm", false, true, true},
      {"1", "xterm", false, true, false},      {nullptr, "dumb", false, true, false},
      {nullptr, "xterm-dumb", false, true, true}, {nullptr, "xterm", true, true, false},
      {nullptr, "xterm", false, false, false},
  };
  for (const auto& c : cases) {
    if (c.no_color) setenv("NO_COLOR", c.no_color, 1);
    else unsetenv("NO_COLOR");
    setenv("TERM", c.term, 1);
    // The fallback text avoids streaming a null pointer when the variable is unset.
    EXPECT_EQ(color_enabled(c.flag, c.tty), c.want) << (c.no_color ? c.no_color : "(unset)") << " " << c.term;
  }
  unsetenv("NO_COLOR");
}

TEST(Depth, FromEnvironment) {
  EXPECT_EQ(depth_from("TRUECOLOR", nullptr), Depth::TrueColor);
  EXPECT_EQ(depth_from("24BIT", "xterm"), Depth::TrueColor);
  // The first value ignores case but must match as a whole, so "true color" with a space falls
  // through to the terminal name. That name is case-sensitive, as the next case shows.
  EXPECT_EQ(depth_from("true color", "xterm-256color"), Depth::Xterm256);
  EXPECT_EQ(depth_from(nullptr, "xterm-256COLOR"), Depth::Basic);
  EXPECT_EQ(depth_from(nullptr, nullptr), Depth::Basic);
}

TEST(LightBackground, ThemeThenColorfgbg) {
  EXPECT_TRUE(light_background_from("Light", nullptr));
  // A recognised theme wins over the colour list. Any other theme text, even " light" with a
  // space, is passed over, and then the last field of the list is taken as the background: 15 in
  // "0;default;15".
  EXPECT_FALSE(light_background_from("dark", "0;15"));
  EXPECT_FALSE(light_background_from(" light", "15;0"));
  EXPECT_TRUE(light_background_from(" light", "0;15"));
  EXPECT_TRUE(light_background_from(nullptr, "0;default;15"));
  EXPECT_TRUE(light_background_from(nullptr, "7"));
  EXPECT_FALSE(light_background_from(nullptr, nullptr));
}

TEST(TierStyle, Table) {
  Painter on(true);
  // Compares bare codes without the escape bytes: one named colour at the basic depth, 38;5;n for
  // the palette, and 38;2;r;g;b for full colour.
  auto codes = [&](Tier t, Depth d, bool light) { return tier_style(t, d, light).codes(); };
  EXPECT_EQ(codes(Tier::Regenerable, Depth::Basic, true), "32");
  EXPECT_EQ(codes(Tier::RegenerableExpensive, Depth::Basic, false), "33");
  EXPECT_EQ(codes(Tier::Review, Depth::Basic, false), "94");
  EXPECT_EQ(codes(Tier::Regenerable, Depth::Xterm256, false), "38;5;121");
  EXPECT_EQ(codes(Tier::RegenerableExpensive, Depth::Xterm256, true), "38;5;130");
  EXPECT_EQ(codes(Tier::Review, Depth::Xterm256, true), "38;5;62");
  EXPECT_EQ(codes(Tier::Regenerable, Depth::TrueColor, true), "38;2;11;138;87");
  EXPECT_EQ(codes(Tier::RegenerableExpensive, Depth::TrueColor, false), "38;2;255;193;94");
  EXPECT_EQ(codes(Tier::Review, Depth::TrueColor, false), "38;2;146;169;255");
}

TEST(PathShortener, HomeAndItsLinkTarget) {
  testing::TempDir tmp;
  std::string real = tmp.mkdir("real/home");
  std::string link = tmp.symlink(real, "home");
  PathShortener s(link);
  // The home is reached through a link, so both the link and its target are kept as prefixes, and
  // a path in either form is shortened.
  ASSERT_EQ(s.prefixes().size(), 2u);
  EXPECT_EQ(s.shorten(link), "~");
  EXPECT_EQ(s.shorten(link + "/code/x"), "~/code/x");
  EXPECT_EQ(s.shorten(real + "/code"), "~/code");
  // A prefix must end at a path component, so a sibling folder whose name merely starts the same
  // is left alone.
  EXPECT_EQ(s.shorten(link + "x/code"), link + "x/code");
  EXPECT_EQ(s.shorten("/"), "/");
  // The byte 0xff is not valid UTF-8 and is replaced by U+FFFD, whose three bytes are expected
  // here.
  EXPECT_EQ(s.shorten(std::string(link) + "/\xff"), "~/\xEF\xBF\xBD");
  EXPECT_EQ(PathShortener(std::nullopt).shorten("/a"), "/a");
}

}  // namespace
}  // namespace sorvane::cli::term
