#pragma once
// The package-manager cache detectors. Each finds its tool's cache the way the
// tool itself would (variables, configuration files, and for pnpm, uv and
// Homebrew the tool's own answer) and never fails: a missing cache yields no
// findings.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sorvane/system/framework.h"

namespace sorvane::system::packages {

inline constexpr std::string_view kCommonReason = "package cache, re-downloaded on demand";

// Tier regenerable, category package_caches, the common reason, nothing else.
Item item(std::string id, std::string path, std::string name);

// XDG_CACHE_HOME when absolute, else home/.cache; joined with `name`. None
// only when neither is known.
std::optional<std::string> os_cache(const SystemEnv& env, const std::string& home, std::string_view name);
// The configuration folder: XDG_CONFIG_HOME when absolute, else home/.config.
std::optional<std::string> config_dir(const SystemEnv& env, const std::string& home);

// The absolute path a line-based configuration file (key=value, key = value
// or key value) assigns to `key`; the last matching line decides. "~/",
// "$HOME/" and "${HOME}/" expand to the home folder.
std::optional<std::string> rc_path(const std::string& file, std::string_view key, const std::string& home);

// The tool's own answer when it names an existing absolute folder, else the
// first fallback that is a folder itself.
std::optional<std::string> resolve(const Tools& tools, std::string_view program,
                                   const std::vector<std::string>& args,
                                   const std::vector<std::optional<std::string>>& fallbacks);

// Whether the pnpm on PATH is the program itself, safe to ask for its store.
bool real_pnpm(const Tools& tools);

// What each detector would report, before measuring, in report order.
std::vector<Item> npm_items(const SystemEnv& env, const std::string& home);
std::vector<Item> pnpm_items(const SystemEnv& env, const std::string& home);
std::vector<Item> yarn_items(const SystemEnv& env, const std::string& home);
std::vector<Item> bun_items(const SystemEnv& env, const std::string& home);
std::vector<Item> pip_items(const SystemEnv& env, const std::string& home);
std::vector<Item> uv_items(const SystemEnv& env, const std::string& home);
std::vector<Item> conda_items(const SystemEnv& env, const std::string& home);
std::vector<Item> cargo_items(const SystemEnv& env, const std::string& home);
std::vector<Item> go_items(const SystemEnv& env, const std::string& home);
std::vector<Item> gradle_items(const SystemEnv& env, const std::string& home);
std::vector<Item> maven_items(const SystemEnv& env, const std::string& home);
std::vector<Item> homebrew_items(const SystemEnv& env, const std::string& home);
std::vector<Item> cocoapods_items(const SystemEnv& env, const std::string& home);

// The detector functions.
std::vector<Finding> npm(const SystemEnv& env, const ScanContext& ctx);
std::vector<Finding> pnpm(const SystemEnv& env, const ScanContext& ctx);
std::vector<Finding> yarn(const SystemEnv& env, const ScanContext& ctx);
std::vector<Finding> bun(const SystemEnv& env, const ScanContext& ctx);
std::vector<Finding> pip(const SystemEnv& env, const ScanContext& ctx);
std::vector<Finding> uv(const SystemEnv& env, const ScanContext& ctx);
std::vector<Finding> conda(const SystemEnv& env, const ScanContext& ctx);
std::vector<Finding> cargo(const SystemEnv& env, const ScanContext& ctx);
std::vector<Finding> go(const SystemEnv& env, const ScanContext& ctx);
std::vector<Finding> gradle(const SystemEnv& env, const ScanContext& ctx);
std::vector<Finding> maven(const SystemEnv& env, const ScanContext& ctx);
std::vector<Finding> homebrew(const SystemEnv& env, const ScanContext& ctx);
std::vector<Finding> cocoapods(const SystemEnv& env, const ScanContext& ctx);

}  // namespace sorvane::system::packages
