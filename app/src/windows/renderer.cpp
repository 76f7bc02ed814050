/*
 * Works out from a GPU probe and the environment which variables WebKit should be given.
 * has_gpu_device() looks at device files, and renderer_settings() weighs that fact against WebKit
 * variables already set and Mesa's software switches; it only returns the pairs and sets nothing
 * itself.
 */
#include "windows/renderer.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/dirents.h"
#include "base/fd.h"

namespace sorvane::app::windows {

namespace {

bool set(const RendererFacts& facts, const char* name) {
  auto value = facts.env ? facts.env(name) : std::nullopt;
  return value && !value->empty();
}

// Mesa's own switches to its software drivers.
bool software_gl_forced(const RendererFacts& facts) {
  // Both "0" and the empty string count as not forced, so the GALLIUM_DRIVER check below still
  // decides.
  if (auto v = facts.env ? facts.env("LIBGL_ALWAYS_SOFTWARE") : std::nullopt; v && !v->empty() && *v != "0")
    return true;
  auto driver = facts.env ? facts.env("GALLIUM_DRIVER") : std::nullopt;
  return driver && (*driver == "llvmpipe" || *driver == "softpipe" || *driver == "swrast");
}

}  // namespace

std::vector<std::pair<std::string, std::string>> renderer_settings(const RendererFacts& facts) {
  // A choice the user (or a test) made stands.
  for (const char* name : {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "WEBKIT_DISABLE_COMPOSITING_MODE",
                           "WEBKIT_FORCE_COMPOSITING_MODE"})
    if (set(facts, name)) return {};
  if (facts.gpu_device && !software_gl_forced(facts)) return {};
  return {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};
}

bool has_gpu_device() {
  if (::access("/dev/nvidia0", F_OK) == 0) return true;
  Fd dri(::open("/dev/dri", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dri.ok()) return false;
  bool found = false;
  // Each name overwrites found, so the callback returns false at the first render node to end the
  // walk before a later name can undo the match.
  detail::for_each_dirent(dri.get(), [&](std::string_view name, unsigned char) {
    found = name.starts_with("renderD");
    return !found;
  });
  return found;
}

}  // namespace sorvane::app::windows
