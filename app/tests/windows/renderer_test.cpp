/*
 * Runs renderer_settings over a table of machines and compares the whole list of settings it
 * returns. The facts come from a flag and a small map, not from the real environment, so the
 * result does not depend on the machine that runs the test. An empty list means that nothing is to
 * be set.
 */
#include "windows/renderer.h"

#include <gtest/gtest.h>

#include <map>

namespace sorvane::app::windows {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

TEST(Renderer, NoCompositingOnlyWhereGlWouldBeSoftware) {
  const Settings direct{{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};
  struct Case {
    const char* name;
    bool gpu_device;
    std::map<std::string, std::string> env;
    Settings want;
  };
  const Case cases[] = {
      {"no GPU device: software GL", false, {}, direct},
      {"a GPU device draws", true, {}, {}},
      {"Mesa forced to software", true, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, direct},
      {"Mesa's software switch turned off", true, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, {}},
      {"llvmpipe chosen", true, {{"GALLIUM_DRIVER", "llvmpipe"}}, direct},
      {"a hardware Gallium driver", true, {{"GALLIUM_DRIVER", "radeonsi"}}, {}},
      {"the user chose CPU rendering", false, {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}}, {}},
      {"the user turned compositing off", false, {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, {}},
      {"the user forced compositing", false, {{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}}, {}},
      {"an empty choice is no choice", false, {{"WEBKIT_DISABLE_COMPOSITING_MODE", ""}}, direct},
  };
  for (const auto& c : cases) {
    RendererFacts facts;
    facts.gpu_device = c.gpu_device;
    // An unset name gives nullopt and a name set to nothing gives an empty string, which lets the
    // last row show that both count as no choice.
    facts.env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(renderer_settings(facts), c.want) << c.name;
  }
}

}  // namespace
}  // namespace sorvane::app::windows
