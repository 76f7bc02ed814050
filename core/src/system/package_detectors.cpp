/*
 * Defines the public package cache detectors, each a thin wrapper that passes the home directory
 * to the matching "_items" function and hands the result to finish.
 */
#include "sorvane/detector.h"
#include "sorvane/system/packages.h"

namespace sorvane::system::packages {

// The name is pasted to form the callee, so npm calls npm_items; a new detector needs a function
// of that pattern.
#define SORVANE_PACKAGE_DETECTOR(name)                                                  \
  std::vector<Finding> name(const SystemEnv& env, const ScanContext& ctx) {              \
    return finish(name##_items(env, ctx.home));                                          \
  }

SORVANE_PACKAGE_DETECTOR(npm)
SORVANE_PACKAGE_DETECTOR(pnpm)
SORVANE_PACKAGE_DETECTOR(yarn)
SORVANE_PACKAGE_DETECTOR(bun)
SORVANE_PACKAGE_DETECTOR(pip)
SORVANE_PACKAGE_DETECTOR(uv)
SORVANE_PACKAGE_DETECTOR(conda)
SORVANE_PACKAGE_DETECTOR(cargo)
SORVANE_PACKAGE_DETECTOR(go)
SORVANE_PACKAGE_DETECTOR(gradle)
SORVANE_PACKAGE_DETECTOR(maven)
SORVANE_PACKAGE_DETECTOR(homebrew)
SORVANE_PACKAGE_DETECTOR(cocoapods)

#undef SORVANE_PACKAGE_DETECTOR

}  // namespace sorvane::system::packages
