/*
 * Declares the program's commands and options as one table and converts the parser's matches into
 * typed arguments. command_tree() builds the bare table, completed_tree() passes it through
 * args::complete, and Cli::from reads the parsed result back. Table and conversion are tied only
 * by id strings, so an id changed in one place must change in the other. The conversions also lean
 * on the table's defaults and checks, falling back quietly where a value is missing or unreadable.
 */
#include "cli_tree/command_tree.h"

#include "build_id.h"
#include "sorvane/clean/select.h"

#include <array>

#include "base/parse_int.h"
#include "cli_tree/help_texts.h"
#include "sorvane/version.h"
#include "term/ui.h"

namespace sorvane::cli::cli_tree {

using args::Arg;
using args::ValueType;

namespace {

// Shared by scan, worktrees and clean, so net_from() can read the same two ids for each of them.
std::vector<Arg> net_args() {
  return {
      args::flag("no_gh", "no-gh", "Don't ask GitHub (via `gh`) whether REVIEW worktrees were squash-merged"),
      args::flag("offline", "offline", "Never use the network (today this only skips the `gh` lookups)"),
  };
}

// Serves both scan and worktrees. An option meant for only one of them is added by command_tree(),
// as --no-system is.
std::vector<Arg> scan_args() {
  std::vector<Arg> a = {
      args::positional("roots", "ROOTS", "Folders to scan [default: your home folder]").of(ValueType::Path).many(),
      args::option("days", "days", "N", "Idle days before a project or worktree counts as dormant")
          .of(ValueType::U64)
          .defaults_to("30"),
      args::option("depth", "depth", "DEPTH", "Maximum folder depth to search for repositories")
          .of(ValueType::Usize)
          .defaults_to("8"),
      args::flag("all", "all", "Also list active items"),
      args::option("top", "top", "TOP", "Rows to show per section (in `scan`, projects count as one row)")
          .of(ValueType::Usize)
          .defaults_to("30"),
      args::flag("json", "json", "Print the versioned JSON report instead of a table"),
  };
  for (auto& n : net_args()) a.push_back(std::move(n));
  return a;
}

std::vector<Arg> caches_args() {
  return {
      args::option("category", "category", "C",
                   "Only these categories (repeatable): ai_models, containers, xcode, package_caches, android, editors")
          .many()
          .checked([](std::string_view v) -> std::optional<std::string> {
            // Runs the same parser that Cli::from uses later, here only for its error message.
            // Returning nothing means the value is accepted.
            auto r = parse_category(v);
            if (r) return std::nullopt;
            return r.error();
          }),
      args::option("top", "top", "N", "Rows to show per category").of(ValueType::Usize).defaults_to("10"),
      args::flag("json", "json", "Print the versioned JSON report instead of a table"),
  };
}

// Ids are written with underscores and long names with hyphens, as in strip_artifacts and
// --strip-artifacts. Cli::from looks options up by id, so the hyphenated form finds nothing there.
std::vector<Arg> clean_args() {
  std::vector<Arg> a = {
      args::positional("roots", "ROOTS", "Folders to scan for worktrees and project artifacts [default: your home folder]")
          .of(ValueType::Path)
          .many(),
      args::flag("worktrees", "worktrees", "Clean dormant git worktrees"),
      args::flag("artifacts", "artifacts", "Clean git-ignored build/dependency folders of idle projects"),
      args::flag("caches", "caches", "Clean package caches, AI models, Docker, Xcode, Android and editor data"),
      args::flag("strip_artifacts", "strip-artifacts",
                 "Keep dormant worktrees; remove only the git-ignored artifact folders inside them (also in REVIEW "
                 "worktrees). Implies --worktrees"),
      args::option("tier", "tier", "TIER", "Highest tier to clean: regenerable, or regenerable_expensive (both)")
          .values({{"regenerable", "Cheap to rebuild only (the default)", {}},
                   {"regenerable_expensive", "Also items that are costly to get back (dependencies, models, images)",
                    {"regenerable-expensive"}}})
          .defaults_to("regenerable"),
      args::option("older_than", "older-than", "AGE",
                   "Only items idle at least this long: 90d, 12w, 6mo, 1y (items of unknown age are left out)")
          .checked([](std::string_view v) -> std::optional<std::string> {
            // The parsed age is thrown away here; Cli::from parses the text again to get the
            // number.
            if (parse_age(v)) return std::nullopt;
            return "`" + std::string(v) + "` is not an age; use e.g. 90d, 12w, 6mo, 1y";
          }),
      args::option("only", "only", "ID|GLOB", "Only items whose id, kind, name or path matches (exact or glob, repeatable)")
          .many(),
      args::flag("interactive", "interactive", "Pick items in a terminal checklist, then confirm (needs a terminal)")
          .short_('i'),
      args::flag("yes", "yes", "Do it. Without --yes nothing is changed").short_('y'),
      args::flag("permanent", "permanent", "Delete instead of moving to the Trash (needs --yes)"),
      args::flag("json", "json", "Print the plan (and results) as JSON (schema/clean.schema.json)"),
      args::option("days", "days", "N", "Idle days before a project or worktree counts as dormant")
          .of(ValueType::U64)
          .defaults_to("30"),
      args::option("depth", "depth", "N", "Maximum folder depth to search for repositories")
          .of(ValueType::Usize)
          .defaults_to("8"),
  };
  for (auto& n : net_args()) a.push_back(std::move(n));
  return a;
}

// Covers the fields most commands share. Others, such as aliases, stay empty and are set by the
// caller, as for caches.
args::Command sub(std::string name, std::string about, std::string after_help, std::vector<Arg> a) {
  args::Command c;
  c.name = std::move(name);
  c.about = std::move(about);
  c.after_help = std::move(after_help);
  c.args = std::move(a);
  return c;
}

// An absent id reads as "" and gives 0, as does text that isn't a number. For days the table's
// default of "30" keeps an omitted option from ending up as 0.
std::uint64_t u64_of(const args::Matches& m, const std::string& id) { return parse_u64(m.one(id)).value_or(0); }
std::size_t size_of(const args::Matches& m, const std::string& id) {
  return static_cast<std::size_t>(parse_u64(m.one(id)).value_or(0));
}

// Filled by position, so the order must follow NetArgs' fields. Both are bools, and swapping them
// would still compile.
NetArgs net_from(const args::Matches& m) { return {m.flag("no_gh"), m.flag("offline")}; }

// Reads only ids that scan_args() declares, which lets scan and worktrees share it. The scan-only
// no_system is read by Cli::from.
ScanArgs scan_from(const args::Matches& m) {
  ScanArgs s;
  s.roots = m.all("roots");
  s.days = u64_of(m, "days");
  s.depth = size_of(m, "depth");
  s.all = m.flag("all");
  s.top = size_of(m, "top");
  s.json = m.flag("json");
  s.net = net_from(m);
  return s;
}

}  // namespace

std::string long_version() {
  // Gives the version followed by build id and target in parentheses. Starting from a std::string
  // makes each + append text; two bare string literals couldn't be added.
  return std::string(kToolVersion) + " (" + SORVANE_BUILD_ID + " " + SORVANE_BUILD_TARGET + ")";
}

// These names must equal the values that the completions command accepts, because Cli::from finds
// the shell by comparing against them.
std::string_view shell_name(Shell s) {
  switch (s) {
    case Shell::Bash: return "bash";
    case Shell::Elvish: return "elvish";
    case Shell::Fish: return "fish";
    case Shell::PowerShell: return "powershell";
    case Shell::Zsh: return "zsh";
  }
  // Reached only for a value outside the cases above. Having no default label lets compilers warn
  // when a new Shell is left out of the switch.
  return "bash";
}

// Returns the table without the help and version entries; callers that parse want
// completed_tree().
args::Command command_tree() {
  args::Command top;
  top.name = "sorvane";
  top.version = kToolVersion;
  top.long_version = long_version();
  top.about = "Find the disk your dev tools and coding agents left behind.";
  top.long_about = kTopLongAbout;
  top.after_help = kTopAfterHelp;
  // Each of these is marked everywhere(), so it may stand before or after the subcommand.
  // Cli::from reads them before it looks at which command was given.
  top.args = {
      args::flag("no_color", "no-color", "Disable colored output (NO_COLOR is honored too)").everywhere(),
      args::flag("profile", "profile", "Print per-phase timings (walk, git, size) to stderr").everywhere(),
      args::option("progress", "progress", "MODE",
                   "Progress on stderr: auto (a spinner on a terminal), json (newline-delimited events for programs, "
                   "schema/progress.schema.json) or off")
          .values({{"auto", "A spinner when stderr is a terminal, nothing otherwise", {}},
                   {"json", "Newline-delimited JSON events (schema/progress.schema.json)", {}},
                   {"off", "No progress output", {}}})
          .defaults_to("auto")
          .everywhere(),
      args::option("skip", "skip", "PATH",
                   "Leave this folder out: never listed or entered (repeatable). `clean` needs the same --skip as the "
                   "scan that found its items")
          .of(ValueType::Path)
          .many()
          .everywhere(),
  };

  // A separate copy gets --no-system; worktrees calls scan_args() afresh below and so doesn't
  // offer it.
  auto scan = scan_args();
  scan.push_back(
      args::flag("no_system", "no-system", "Skip machine-wide caches, AI models, Docker, Xcode, Android and editor data"));
  args::Command caches = sub("caches", "Find package caches, AI models, Docker, Xcode, Android and editor data",
                             kCachesAfterHelp, caches_args());
  // Matches carry the canonical name, so `sorvane system` arrives in Cli::from as "caches" and
  // needs no branch of its own.
  caches.aliases = {"system"};

  top.subcommands = {
      sub("scan", "Find idle project artifacts, dormant worktrees, caches, AI models, Docker and Xcode data",
          kScanAfterHelp, std::move(scan)),
      sub("worktrees", "Find dormant git worktrees and the disk they're holding", kWorktreesAfterHelp,
          scan_args()),
      std::move(caches),
      sub("clean", "Clean up safely: dry run by default, --yes to act", kCleanAfterHelp, clean_args()),
      sub("completions", "Print a shell completion script (bash, zsh, fish, powershell, elvish)",
          kCompletionsAfterHelp,
          {args::positional("shell", "SHELL", "Shell to generate completions for")
               .needed()
               .values({{"bash", "", {}}, {"elvish", "", {}}, {"fish", "", {}}, {"powershell", "", {}}, {"zsh", "", {}}})}),
  };
  return top;
}

args::Command completed_tree() { return args::complete(command_tree()); }

// Fills the global options first, then the one argument struct that fits the subcommand. A name
// without a branch, including the empty one, leaves command unset, which json() handles and other
// readers must check for.
Cli Cli::from(const args::Matches& m) {
  Cli c;
  c.global.no_color = m.flag("no_color");
  c.global.profile = m.flag("profile");
  const std::string& p = m.one("progress");
  // Anything other than json or off means auto, including an empty value.
  c.global.progress = p == "json" ? ProgressMode::Json : p == "off" ? ProgressMode::Off : ProgressMode::Auto;
  c.global.skip = m.all("skip");
  c.command_name = m.subcommand;

  if (m.subcommand == "scan") {
    c.command = ScanCmdArgs{scan_from(m), m.flag("no_system")};
  } else if (m.subcommand == "worktrees") {
    c.command = scan_from(m);
  } else if (m.subcommand == "caches") {
    CachesArgs a;
    // Values that don't parse are skipped without a message, since the option's check is the place
    // that reports them. Order and repeats are kept: giving xcode twice stores it twice.
    for (const auto& v : m.all("category"))
      if (auto cat = parse_category(v)) a.categories.push_back(*cat);
    a.top = size_of(m, "top");
    a.json = m.flag("json");
    c.command = a;
  } else if (m.subcommand == "clean") {
    CleanArgs a;
    a.roots = m.all("roots");
    a.worktrees = m.flag("worktrees");
    a.artifacts = m.flag("artifacts");
    a.caches = m.flag("caches");
    a.strip_artifacts = m.flag("strip_artifacts");
    // Compares with the canonical spelling only, so it relies on the parser to store that spelling
    // for the hidden hyphenated alias.
    a.tier = m.one("tier") == "regenerable_expensive" ? TierArg::RegenerableExpensive : TierArg::Regenerable;
    // The has() test keeps an omitted age unset, which means no age limit, and avoids parsing the
    // "" that one() returns.
    if (m.has("older_than")) a.older_than = parse_age(m.one("older_than"));
    a.only = m.all("only");
    a.interactive = m.flag("interactive");
    a.yes = m.flag("yes");
    a.permanent = m.flag("permanent");
    a.json = m.flag("json");
    a.days = u64_of(m, "days");
    a.depth = size_of(m, "depth");
    a.net = net_from(m);
    c.command = a;
  } else if (m.subcommand == "completions") {
    CompletionsArgs a;
    // A new shell has to be added here, in shell_name() and in the accepted values of completions;
    // if it's missing here, a.shell keeps its initial value.
    static constexpr std::array kShells = {Shell::Bash, Shell::Elvish, Shell::Fish, Shell::PowerShell, Shell::Zsh};
    for (Shell s : kShells)
      if (shell_name(s) == m.one("shell")) a.shell = s;
    c.command = a;
  }
  return c;
}

// False when no command was given.
bool Cli::json() const {
  if (!command) return false;
  return std::visit(
      [](const auto& a) -> bool {
        using T = std::decay_t<decltype(a)>;
        // if constexpr drops the branches that don't apply, so types without a direct json field
        // still compile. A new command type without that field needs its own branch, or the last
        // one fails to build.
        if constexpr (std::is_same_v<T, ScanCmdArgs>) return a.scan.json;
        else if constexpr (std::is_same_v<T, CompletionsArgs>) return false;
        else return a.json;
      },
      *command);
}

// Used both to check --category and to convert it, so the two can't disagree. Blanks, case and
// hyphens are evened out before the lookup: " Package-Caches " is looked up as "package_caches".
// Error messages quote the value as it was typed.
Result<Category, std::string> parse_category(std::string_view value) {
  std::string v(term::trim(value));
  for (char& c : v) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '-') c = '_';
  }
  auto cat = category_from_text(v);
  if (!cat) return fail("unknown category `" + std::string(value) + "`");
  // These two are real categories but belong to project scans, so they get a message listing the
  // valid choices instead of "unknown category".
  if (*cat == Category::Worktrees || *cat == Category::Artifacts)
    return fail("`" + std::string(value) +
                "` is not a cache category; use one of: ai_models, containers, xcode, package_caches, android, editors");
  return *cat;
}

// Gives the age in days, or nothing for text that isn't an age. The check on --older-than and
// Cli::from both go through here, so they accept the same forms.
std::optional<std::uint64_t> parse_age(std::string_view value) { return clean::parse_age_days(value); }

}  // namespace sorvane::cli::cli_tree
