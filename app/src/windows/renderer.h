#pragma once
// How the web views draw. Without a GPU, WebKit's compositor runs on
// software GL (llvmpipe), or with CPU rendering on Skia's CPU rasteriser in
// tiles and layers: either way slower to the first frame, larger and busier
// while idle than painting the page directly without compositing (measured
// by bench/desktop: first paint 1.98 s against 2.92 s with CPU rendering and
// 8.5 s on llvmpipe, 241 against 387 and 474 MiB, idle 78% of a core against
// 144% and 123%, on the same overview). The price: effects that need
// layers, backdrop-filter among them, are not drawn. The choice is made
// once, before the first view exists, from what the machine offers.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sorvane::app::windows {

struct RendererFacts {
  bool gpu_device = false;  // a DRM render node or a vendor GPU device exists
  std::function<std::optional<std::string>(const char*)> env;  // the environment
};

// The environment variables to set for WebKit: none where a GPU can draw or
// where the user already chose; no compositing where GL would be software.
std::vector<std::pair<std::string, std::string>> renderer_settings(const RendererFacts& facts);

// Reads the facts off this machine: /dev/dri/renderD*, /dev/nvidia0.
bool has_gpu_device();

}  // namespace sorvane::app::windows
