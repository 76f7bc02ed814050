/*
 * Checks the way from raw arguments to typed command structs, and the error text when that fails.
 * Most cases go through the local `parse`, which matches argv against the command tree and then
 * converts the matches to a `cli_tree::Cli`. The category and age parsers are also called
 * directly. The last two tests cover usage errors for JSON output: when that form applies, and how
 * code, message and hint are read back out of rendered text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_tree/command_tree.h"
#include "commands/table.h"
#include "entry.h"
#include "sorvane/walk.h"

namespace sorvane::cli {
namespace {

// Runs both stages, syntax and then typed conversion, with one error type for either. The tree is
// built on the first call and shared by later ones. `argv` holds no program name.
Result<cli_tree::Cli, args::ParseError> parse(std::vector<std::string> argv) {
  static const args::Command tree = cli_tree::completed_tree();
  auto m = args::parse(tree, argv, "sorvane");
  if (!m) return fail(m.error());
  return cli_tree::Cli::from(*m);
}

TEST(Parse, GlobalsAnywhereAndTypedOptions) {
  auto c = parse({"--skip", "/a", "scan", "--skip", "/b", "--days", "0", "~/code", "--progress", "json", "--no-gh"});
  ASSERT_TRUE(c);
  // A repeated `--skip` adds up, in order, whether it stands before or after the subcommand.
  EXPECT_EQ(c->global.skip, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(c->global.progress, ProgressMode::Json);
  const auto& s = std::get<ScanCmdArgs>(*c->command);
  EXPECT_EQ(s.scan.days, 0u);
  // Depth and top were not given, so these are defaults. The explicit `--days 0` above is kept as
  // a real value.
  EXPECT_EQ(s.scan.depth, 8u);
  EXPECT_EQ(s.scan.top, 30u);
  EXPECT_EQ(s.scan.roots, std::vector<std::string>{"~/code"});
  EXPECT_TRUE(s.scan.net.no_gh);

  // `system` is another name for `caches`. Category values are trimmed, ignore case and accept a
  // hyphen for the underscore.
  auto sys = parse({"system", "--json", "--category", " AI-Models ", "--category", "containers"});
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->command_name, "caches");
  EXPECT_TRUE(sys->json());
  EXPECT_EQ(std::get<CachesArgs>(*sys->command).categories,
            (std::vector<Category>{Category::AiModels, Category::Containers}));
  EXPECT_EQ(std::get<CachesArgs>(*sys->command).top, 10u);

  auto clean = parse({"clean", "-iy", "--tier", "regenerable-expensive", "--older-than", "2 weeks", "--only", "npm*"});
  ASSERT_TRUE(clean);
  const auto& a = std::get<CleanArgs>(*clean->command);
  EXPECT_TRUE(a.interactive && a.yes);
  EXPECT_EQ(a.tier, TierArg::RegenerableExpensive);
  EXPECT_EQ(a.older_than, 14u);
  EXPECT_EQ(a.only, std::vector<std::string>{"npm*"});

  auto none = parse({});
  ASSERT_TRUE(none);
  // No arguments at all is a successful parse without a command, not a usage error.
  EXPECT_FALSE(none->command);
}

TEST(Parse, RawBytesInPathsButNotInTextValues) {
  // Paths may hold any bytes, so 0xFF passes through untouched, whereas the pattern given to
  // `--only` must be valid UTF-8.
  auto c = parse({"worktrees", "/x/\xff"});
  ASSERT_TRUE(c);
  EXPECT_EQ(std::get<ScanArgs>(*c->command).roots[0], "/x/\xff");
  auto bad = parse({"clean", "--only", "\xff"});
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().text, ::testing::StartsWith("error: invalid UTF-8 was detected"));
}

TEST(Parse, RejectedValues) {
  // The twenty-digit number exceeds 64 bits. `--json` may not be repeated, unlike `--skip`, and
  // takes no value.
  const std::vector<std::vector<std::string>> rejected = {
      {"scan", "--days", "-1"}, {"scan", "--top", "x"}, {"scan", "--days", "99999999999999999999"},
      {"caches", "--category", "npm"}, {"clean", "--older-than", "6m"}, {"clean", "--older-than", "+5d"},
      {"clean", "--older-than", "1.5y"}, {"--progress", "fast"}, {"scan", "--json", "--json"},
      {"worktrees", "--no-system"}, {"--json=1"},
  };
  for (const auto& argv : rejected) EXPECT_FALSE(parse(argv)) << ::testing::PrintToString(argv);
}

TEST(Parse, UsageErrorsShowControlCharactersOfTheInput) {
  struct Case {
    std::vector<std::string> argv;
    const char* shown;
  } cases[] = {
      {{"scan", "--\x1b]0;pwned\x07"}, "unexpected argument '--\\x1b]0;pwned\\x07' found"},
      {{"worktrees", "/a", "-\r"}, "unexpected argument '-\\r' found"},
      {{"sc\x1b[2Jan"}, "unrecognized subcommand 'sc\\x1b[2Jan'"},
      {{"scan", "--progress", "j\x1b[1Ason"}, "invalid value 'j\\x1b[1Ason' for '--progress <MODE>'"},
      {{"scan", "--days", "1\n2"}, "invalid value '1\\n2' for '--days <N>'"},
      {{"clean", "--older-than", "\u009b5d"}, "for '--older-than <AGE>': `\\u009b5d` is not an age"},
  };
  for (const auto& c : cases) {
    // Names the failing input, since the assertions below do not print it.
    SCOPED_TRACE(::testing::PrintToString(c.argv));
    auto r = parse(c.argv);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().text, ::testing::HasSubstr(c.shown));
    EXPECT_EQ(r.error().text.find("\x1b"), std::string::npos);
    EXPECT_EQ(r.error().text.find("\u009b"), std::string::npos);
  }
}

TEST(CategoryValues, Messages) {
  // Worktrees is a known category but not a cache, so it gets a message of its own listing the
  // valid names, with the user's spelling kept.
  EXPECT_EQ(cli_tree::parse_category("Worktrees").error(),
            "`Worktrees` is not a cache category; use one of: ai_models, containers, xcode, package_caches, android, "
            "editors");
  EXPECT_EQ(cli_tree::parse_category("npm").error(), "unknown category `npm`");
  EXPECT_EQ(*cli_tree::parse_category("package-caches"), Category::PackageCaches);
}

TEST(AgeValues, Units) {
  EXPECT_EQ(cli_tree::parse_age("90D"), 90u);
  EXPECT_EQ(cli_tree::parse_age("2 weeks"), 14u);
  // A month counts as 30 days, so 6 * 30 = 180, and a year as 365. A bare number means days.
  EXPECT_EQ(cli_tree::parse_age("6mo"), 180u);
  EXPECT_EQ(cli_tree::parse_age("0"), 0u);
  EXPECT_EQ(cli_tree::parse_age(" 1y "), 365u);
  EXPECT_FALSE(cli_tree::parse_age("6m"));
  EXPECT_FALSE(cli_tree::parse_age("d"));
  // The number itself fits in 64 bits, but multiplying it by 365 would overflow; it must be
  // refused and not wrap to a small age.
  EXPECT_FALSE(cli_tree::parse_age("18446744073709551615y"));
}

TEST(UsageDocument, JsonFormOnlyForReportCommandsWithJson) {
  args::ParseError err{args::ErrorKind::UnknownArgument, ""};
  args::ParseError help{args::ErrorKind::DisplayHelp, ""};
  using V = std::vector<std::string>;
  EXPECT_TRUE(json_usage_applies(V{"scan", "--json", "--days", "x"}, err));
  EXPECT_TRUE(json_usage_applies(V{"--json", "system", "--bogus"}, err));
  EXPECT_FALSE(json_usage_applies(V{"completions", "--json"}, err));
  EXPECT_FALSE(json_usage_applies(V{"--progress", "json", "scan", "--json"}, err));
  // After `--` the word `--json` is a plain argument and no longer asks for JSON.
  EXPECT_FALSE(json_usage_applies(V{"scan", "--bogus", "--", "--json"}, err));
  // Help is reported through the same error type but is not a mistake, so it stays text even with
  // `--json`.
  EXPECT_FALSE(json_usage_applies(V{"scan", "--json", "--help"}, help));
  EXPECT_FALSE(json_usage_applies(V{"", "scan", "--json"}, err));
}

TEST(UsageDocument, ReadBackFromTheRenderedError) {
  // Both leading "error: " prefixes are dropped and the indented values line is joined to the
  // message. The last of the two tips wins, and the later "error: after" changes nothing.
  CliError e = usage_error_from(
      "error: error: invalid value 'tcsh' for '<SHELL>'\n  [possible values: bash, zsh]\n\n  tip: first\n\n"
      "  tip:  a similar value exists: 'zsh' \n\nUsage: sorvane completions <SHELL>\n\nerror: after\n");
  EXPECT_STREQ(e.code, "usage");
  EXPECT_EQ(e.message, "invalid value 'tcsh' for '<SHELL>' [possible values: bash, zsh]");
  EXPECT_EQ(e.hint, "a similar value exists: 'zsh'");
  // Without an error line or a tip, both fields fall back to general wording.
  CliError empty = usage_error_from("Usage: x\n");
  EXPECT_EQ(empty.message, "invalid arguments");
  EXPECT_EQ(empty.hint, "run `sorvane help <command>` to see the options");
}

}  // namespace
}  // namespace sorvane::cli
