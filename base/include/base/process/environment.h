#pragma once
// The environment a child gets, built explicitly by the caller rather than
// inherited: every runner decides which variables pass and which are forced.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane::process {

class Environment {
 public:
  Environment() = default;
  // This process's environment as it is now. Take it once and reuse it: other
  // threads may be starting children meanwhile, and environ is not theirs to share.
  static Environment inherited();

  // A later setting of a name replaces the earlier one in place.
  void set(std::string_view name, std::string_view value);
  void remove(std::string_view name);
  // Null when unset.
  const std::string* get(std::string_view name) const;

  const std::vector<std::pair<std::string, std::string>>& vars() const { return vars_; }
  // "NAME=VALUE" entries, the form execve takes.
  std::vector<std::string> entries() const;

 private:
  std::vector<std::pair<std::string, std::string>> vars_;
};

}  // namespace sorvane::process
