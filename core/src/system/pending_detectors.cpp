// Stand-ins for the detector families that are built on another branch, so
// the table links until they arrive. Each real definition collides with its
// stand-in at link time: delete this file when merging them.

#include "sorvane/system/detectors_list.h"

namespace sorvane::system {

#define SORVANE_PENDING(ns, name) \
  std::vector<Finding> ns::name(const SystemEnv&, const std::string&) { return {}; }


#undef SORVANE_PENDING

}  // namespace sorvane::system

