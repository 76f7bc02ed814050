#pragma once
// The program's command tree and the typed options every command reads.
// The tree is a contract with the desktop application: it probes the version
// line and looks for "--progress" and "--skip" in the help of `scan`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "args/args.h"
#include "sorvane/model.h"

namespace sorvane::cli {

enum class ProgressMode { Auto, Json, Off };

struct GlobalArgs {
  bool no_color = false;
  bool profile = false;
  ProgressMode progress = ProgressMode::Auto;
  std::vector<std::string> skip;  // raw bytes, as given
};

struct NetArgs {
  bool no_gh = false;
  bool offline = false;
};

struct ScanArgs {
  std::vector<std::string> roots;  // raw bytes, as given
  std::uint64_t days = 30;
  std::size_t depth = 8;
  bool all = false;
  std::size_t top = 30;
  bool json = false;
  NetArgs net;
};

struct ScanCmdArgs {
  ScanArgs scan;
  bool no_system = false;
};

struct CachesArgs {
  std::vector<Category> categories;
  std::size_t top = 10;
  bool json = false;
};

enum class TierArg { Regenerable, RegenerableExpensive };

struct CleanArgs {
  std::vector<std::string> roots;
  bool worktrees = false;
  bool artifacts = false;
  bool caches = false;
  bool strip_artifacts = false;
  TierArg tier = TierArg::Regenerable;
  std::optional<std::uint64_t> older_than;  // days
  std::vector<std::string> only;
  bool interactive = false;
  bool yes = false;
  bool permanent = false;
  bool json = false;
  std::uint64_t days = 30;
  std::size_t depth = 8;
  NetArgs net;
};

enum class Shell { Bash, Elvish, Fish, PowerShell, Zsh };

struct CompletionsArgs {
  Shell shell = Shell::Bash;
};

// `worktrees` carries a plain ScanArgs, `scan` a ScanCmdArgs.
using Command = std::variant<ScanCmdArgs, ScanArgs, CachesArgs, CleanArgs, CompletionsArgs>;

struct Cli {
  GlobalArgs global;
  std::optional<Command> command;
  std::string command_name;  // canonical name ("caches" for `system`); empty without one

  // Builds the typed options from a successful parse; cannot fail.
  static Cli from(const args::Matches& m);
  // The command's --json switch; false for `completions` and no command.
  bool json() const;
};

// The whole tree, built anew on every call (not yet completed).
args::Command command_tree();
// The tree with -h/-V, the globals on every subcommand and `help` added.
args::Command completed_tree();

// "0.4.1 (<build id> <target>)".
std::string long_version();

std::string_view shell_name(Shell s);

namespace caches {
// The value parser of --category: a cache category, or why not.
Result<Category, std::string> parse_category(std::string_view value);
}  // namespace caches

namespace clean {
// The value parser of --older-than: a day count, or nothing.
std::optional<std::uint64_t> parse_age(std::string_view value);
}  // namespace clean

}  // namespace sorvane::cli
