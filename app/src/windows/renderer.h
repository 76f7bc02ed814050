#pragma once
// How the web views draw. Without a GPU, WebKit's GPU renderer runs on
// software GL (llvmpipe): slower to the first frame and larger than its CPU
// renderer, which draws the same pixels with Skia on the CPU. The choice is
// made once, before the first view exists, from what the machine offers.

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
// where the user already chose; CPU rendering where GL would be software.
std::vector<std::pair<std::string, std::string>> renderer_settings(const RendererFacts& facts);

// Reads the facts off this machine: /dev/dri/renderD*, /dev/nvidia0.
bool has_gpu_device();

}  // namespace sorvane::app::windows
