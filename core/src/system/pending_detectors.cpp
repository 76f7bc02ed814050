// Stand-ins for the detector families that are built on another branch, so
// the table links until they arrive. Each real definition collides with its
// stand-in at link time: delete this file when merging them.

#include "sorvane/system/detectors_list.h"

namespace sorvane::system {

#define SORVANE_PENDING(ns, name) \
  std::vector<Finding> ns::name(const SystemEnv&, const std::string&) { return {}; }


#undef SORVANE_PENDING

}  // namespace sorvane::system

// Until the tool runner lands, the three caches that ask their tool report
// nothing.
#include "sorvane/system/packages.h"

namespace sorvane::system::packages {
std::vector<Item> pnpm_items(const SystemEnv&, const std::string&) { return {}; }
std::vector<Item> uv_items(const SystemEnv&, const std::string&) { return {}; }
std::vector<Item> homebrew_items(const SystemEnv&, const std::string&) { return {}; }
}  // namespace sorvane::system::packages
