/*
 * Shared helpers for the package cache detectors: a ready-made item with the common reason and
 * tier, the cache and config directories, and a small reader for "key = value" settings files. The
 * reader scans from the last line up and yields only absolute paths, with a leading home shorthand
 * expanded.
 */
#include "home.h"
#include "base/ascii.h"
#include "base/read_file.h"
#include "base/paths.h"
#include "sorvane/system/packages.h"
#include "base/utf8.h"

namespace sorvane::system::packages {

namespace {

// Replaces the home shorthand only as a whole first component: "~/x" becomes x under home, while
// "~bob/x" stays as it is. With an empty home nothing is expanded, and rc_path then rejects the
// value as not absolute.
std::string expand_home(std::string_view value, const std::string& home) {
  for (std::string_view prefix : {"~/", "$HOME/", "${HOME}/"}) {
    if (value.size() >= prefix.size() && value.substr(0, prefix.size()) == prefix && !home.empty())
      return join_path(home, value.substr(prefix.size()));
  }
  return std::string(value);
}

}  // namespace

Item item(std::string id, std::string path, std::string name) {
  return Item(std::move(id), std::move(path), std::move(name), std::string(kCommonReason), Tier::Regenerable,
              Category::PackageCaches);
}

std::optional<std::string> os_cache(const SystemEnv& env, const std::string& home, std::string_view name) {
  return join_opt(cache_home(env, home), name);
}

std::optional<std::string> config_dir(const SystemEnv& env, const std::string& home) {
  return config_home(env, home);
}

// Walks the lines backwards so that the last setting of a key wins. The first match from the
// bottom decides: if its value is not usable the result is nullopt, and earlier lines are not
// tried.
std::optional<std::string> rc_path(const std::string& file, std::string_view key, const std::string& home) {
  const auto text = fs::read_text(file);
  if (!text) return std::nullopt;

  std::string_view rest(*text);
  while (true) {
    std::string_view line;
    const auto nl = rest.rfind('\n');
    if (nl == std::string_view::npos) {
      line = rest;
    } else {
      line = rest.substr(nl + 1);
    }
    line = trim_ascii(line);
    if (line.size() > key.size() && line.substr(0, key.size()) == key) {
      const char next = line[key.size()];
      // The key must end here, or a search for "store-dir" would also accept "store-dir-old=/x".
      if (next == ' ' || next == '\t' || next == '=') {
        std::string_view value = line.substr(key.size());
        while (!value.empty() && is_ascii_space(value.front())) value.remove_prefix(1);
        // The equals sign is optional, so "store-dir /x" works too. For `store-dir = "~/s"` the
        // steps leave `= "~/s"`, then `"~/s"`, then `~/s`, which expands to s under home.
        if (!value.empty() && value.front() == '=') value.remove_prefix(1);
        value = trim_ascii(value);
        while (!value.empty() && value.front() == '"') value.remove_prefix(1);
        while (!value.empty() && value.back() == '"') value.remove_suffix(1);
        std::string path = expand_home(value, home);
        // A NUL ends the path at the kernel: "/srv/c\0x" would name "/srv/c".
        if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
        return path;
      }
    }
    if (nl == std::string_view::npos) return std::nullopt;
    // Drops the line just checked together with its newline, so each pass works on shorter text
    // and the loop ends.
    rest = rest.substr(0, nl);
  }
}

}  // namespace sorvane::system::packages
