#pragma once
// The typed options every command reads: plain structs that cli_tree/ fills
// from a parse. They sit below every other layer of the program, so the
// progress line, the hint and the reports can take them without knowing the
// command table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace sorvane::cli
