/*
 * Keeps an environment as a list of name and value pairs that can start as a copy of the process's
 * own, be edited, and be written out as "NAME=value" strings. Both inherited and set look for a
 * name before adding it, so each appears once.
 */
#include "base/process/environment.h"

#include <unistd.h>

#include <algorithm>

namespace sorvane::process {

Environment Environment::inherited() {
  Environment env;
  for (char** e = ::environ; e && *e; ++e) {
    const std::string_view entry(*e);
    // Only the first "=" separates, so "A=b=c" gives the value "b=c".
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    const auto name = entry.substr(0, eq);
    // The first of duplicate entries is the one getenv sees.
    if (!env.get(name)) env.vars_.emplace_back(std::string(name), std::string(entry.substr(eq + 1)));
  }
  return env;
}

void Environment::set(std::string_view name, std::string_view value) {
  for (auto& [n, v] : vars_) {
    if (n == name) {
      v = std::string(value);
      return;
    }
  }
  vars_.emplace_back(std::string(name), std::string(value));
}

void Environment::remove(std::string_view name) {
  std::erase_if(vars_, [&](const auto& p) { return p.first == name; });
}

// The pointer leads into the list itself, so adding or removing a variable can leave it dangling.
const std::string* Environment::get(std::string_view name) const {
  for (const auto& [n, v] : vars_)
    if (n == name) return &v;
  return nullptr;
}

std::vector<std::string> Environment::entries() const {
  std::vector<std::string> out;
  out.reserve(vars_.size());
  for (const auto& [n, v] : vars_) out.push_back(n + "=" + v);
  return out;
}

}  // namespace sorvane::process
