// pip, conda, Cargo, Go, Gradle, Maven and CocoaPods caches.

#include "base/paths.h"
#include "home.h"
#include "items.h"
#include "sorvane/system/packages.h"

namespace sorvane::system::packages {

namespace {

using Candidates = std::vector<std::optional<std::string>>;

// Lets callers pass a file path that may be unknown, for example because the home is; the lookup
// then simply finds nothing.
std::optional<std::string> rc(const std::optional<std::string>& file, std::string_view key,
                              const std::string& home) {
  if (!file) return std::nullopt;
  return rc_path(*file, key, home);
}

// A search-path list's absolute entries, in order.
std::vector<std::string> absolute_entries(std::string_view list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Runs one step past the end so that the last entry is closed without a trailing colon.
  // "/a:b:/c" gives "/a" and "/c"; the relative "b" is dropped, as it would depend on the working
  // folder.
  for (std::size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == ':') {
      const std::string_view entry = list.substr(start, i - start);
      if (!entry.empty() && entry.front() == '/') out.emplace_back(entry);
      start = i + 1;
    }
  }
  return out;
}

// Looks at the first entry only: "b:/c" gives nothing rather than "/c". Without a colon the whole
// text is the entry.
std::optional<std::string> first_entry(std::string_view list) {
  const std::string_view entry = list.substr(0, list.find(':'));
  if (entry.empty() || entry.front() != '/') return std::nullopt;
  return std::string(entry);
}

}  // namespace

std::vector<Item> pip_items(const SystemEnv& env, const std::string& home) {
  std::optional<std::string> configured;
  const Candidates config_files{
      env.var_path("PIP_CONFIG_FILE"),
      in_home(home, "Library/Application Support/pip/pip.conf"),
      join_opt(config_dir(env, home), "pip/pip.conf"),
      in_home(home, ".pip/pip.conf"),
      std::string("/Library/Application Support/pip/pip.conf"),
      std::string("/etc/pip.conf"),
  };
  // The first file with the setting ends the search, under either spelling, even if the folder it
  // names doesn't exist. In that case first_dir() below moves on to the system's default cache
  // folder.
  for (const auto& file : config_files) {
    configured = rc(file, "cache-dir", home);
    if (!configured) configured = rc(file, "cache_dir", home);
    if (configured) break;
  }
  const auto cache = first_dir(Candidates{env.var_path("PIP_CACHE_DIR"), configured, os_cache(env, home, "pip")});
  // one_item() takes a plain function pointer, so this lambda must not capture anything.
  return one_item(cache, [](const std::string& d) {
    return item("pip-cache", d, "pip cache").with_command({"pip", "cache", "purge"});
  });
}

// Unlike the other detectors here, this one reports every package folder it finds, since several
// conda installations can sit side by side.
std::vector<Item> conda_items(const SystemEnv& env, const std::string& home) {
  std::vector<std::string> candidates;
  if (const auto dirs = env.var("CONDA_PKGS_DIRS")) candidates = absolute_entries(*dirs);
  for (std::string_view root : {"miniconda3", "anaconda3", "miniforge3", "mambaforge", "opt/miniconda3",
                                "opt/anaconda3", "opt/miniforge3", ".conda"})
    if (const auto base = in_home(home, root)) candidates.push_back(join_path(*base, "pkgs"));

  // The variable may name a folder that is also a default place, and listing it twice would count
  // its size twice. The first mention is kept, so the variable's entries come before the defaults.
  std::vector<std::string> kept;
  for (const auto& c : candidates) {
    if (!real_dir(c)) continue;
    bool seen = false;
    for (const auto& k : kept) seen = seen || paths_equal(k, c);
    if (!seen) kept.push_back(c);
  }
  std::vector<Item> out;
  for (const auto& dir : kept)
    out.push_back(item("conda-pkgs", dir, "conda package cache")
                      .with_reason("package cache; files hard-linked into environments stay until those "
                                   "environments are removed, so this size is an upper bound")
                      .with_command({"conda", "clean", "--all", "--yes"})
                      .detail("size_is_upper_bound", true));
  return out;
}

// Reports only `registry` and `git`, since Cargo's home also holds installed programs and
// settings. The two are separate items, and either may be missing.
std::vector<Item> cargo_items(const SystemEnv& env, const std::string& home) {
  auto cargo_home = env.var_path("CARGO_HOME");
  if (!cargo_home) cargo_home = in_home(home, ".cargo");
  if (!cargo_home) return {};
  std::vector<Item> out;
  if (auto d = real_dir(join_path(*cargo_home, "registry")))
    out.push_back(item("cargo-registry", *d, "Cargo registry cache"));
  if (auto d = real_dir(join_path(*cargo_home, "git"))) out.push_back(item("cargo-git", *d, "Cargo git checkouts"));
  return out;
}

// Each setting is looked up in the environment first and then in Go's own env file, so `env_file`
// has to be settled before the others. Only GOPATH has a default in the home folder; the two
// caches get theirs as second candidates below.
std::vector<Item> go_items(const SystemEnv& env, const std::string& home) {
  auto env_file = env.var_path("GOENV");
  if (!env_file) env_file = join_opt(config_dir(env, home), "go/env");

  std::optional<std::string> gopath;
  // GOPATH may list several folders, and Go keeps downloaded modules under the first one only.
  if (const auto list = env.var("GOPATH")) gopath = first_entry(*list);
  if (!gopath) gopath = rc(env_file, "GOPATH", home);
  if (!gopath) gopath = in_home(home, "go");

  auto modcache = env.var_path("GOMODCACHE");
  if (!modcache) modcache = rc(env_file, "GOMODCACHE", home);
  auto buildcache = env.var_path("GOCACHE");
  if (!buildcache) buildcache = rc(env_file, "GOCACHE", home);

  std::vector<Item> out;
  // If the configured module folder doesn't exist, `pkg/mod` under GOPATH is tried, so a stale
  // setting doesn't hide a cache in the default place.
  if (auto d = first_dir(Candidates{modcache, join_opt(gopath, "pkg/mod")}))
    out.push_back(item("go-modcache", *d, "Go module cache").with_command({"go", "clean", "-modcache"}));
  if (auto d = first_dir(Candidates{buildcache, os_cache(env, home, "go-build")}))
    out.push_back(item("go-buildcache", *d, "Go build cache")
                      .with_reason("build cache, rebuilt on the next `go build`")
                      .with_command({"go", "clean", "-cache"}));
  return out;
}

std::vector<Item> gradle_items(const SystemEnv& env, const std::string& home) {
  // Only `caches` is reported, because Gradle's user home can also hold settings such as
  // `gradle.properties`.
  auto gradle_home = env.var_path("GRADLE_USER_HOME");
  if (!gradle_home) gradle_home = in_home(home, ".gradle");
  const auto cache = first_dir(Candidates{join_opt(gradle_home, "caches")});
  return one_item(cache, [](const std::string& d) { return item("gradle-cache", d, "Gradle caches"); });
}

std::vector<Item> maven_items(const SystemEnv&, const std::string& home) {
  // Just the default place is checked; a repository moved by Maven's settings isn't found here.
  const auto repo = first_dir(Candidates{in_home(home, ".m2/repository")});
  return one_item(repo, [](const std::string& d) {
    return item("maven-repository", d, "Maven local repository")
        .with_reason("dependency cache, re-downloaded on demand (artifacts you `mvn install`ed locally are "
                     "rebuilt from source)");
  });
}

std::vector<Item> cocoapods_items(const SystemEnv&, const std::string& home) {
  // This is a macOS path; where it doesn't exist, first_dir() gives nothing and the list stays
  // empty.
  const auto cache = first_dir(Candidates{in_home(home, "Library/Caches/CocoaPods")});
  return one_item(cache, [](const std::string& d) {
    return item("cocoapods-cache", d, "CocoaPods cache").with_command({"pod", "cache", "clean", "--all"});
  });
}

}  // namespace sorvane::system::packages
