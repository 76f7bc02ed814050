/*
 * Assembles the constant description the desktop shell starts from, and can do so on a thread with
 * a larger stack. build_context gathers windows, policy, plug-in settings, assets and permissions
 * into one value and draws the icon pixel by pixel instead of loading it.
 * build_context_on_big_stack moves the assets into a job, starts the thread and joins it;
 * context_thread_start turns an exception into an empty result on the way.
 */
#include "app_context.h"

#include <pthread.h>

#include <cmath>
#include <cstring>

#include "context/identity.h"

namespace sorvane::app::context {

namespace {

WindowDefinition main_window() {
  WindowDefinition w;
  w.label = "main";
  w.url = "index.html";
  w.title = "sorvane";
  w.width = 1280;
  w.height = 840;
  w.min_width = 1000;
  w.min_height = 660;
  w.center = true;
  w.background_color = Rgba{0x11, 0x0d, 0x1a, 0xff};
  w.title_bar_style = "overlay";
  w.hidden_title = true;
  return w;
}

// Shares index.html with the main window and differs by the fragment. `create_on_first_use` puts
// off making the window; `visible` false keeps it hidden once made.
WindowDefinition popover_window() {
  WindowDefinition w;
  w.label = "popover";
  w.url = "index.html#popover";
  w.title = "sorvane";
  w.width = 380;
  w.height = 580;
  w.resizable = false;
  w.visible = false;
  w.create_on_first_use = true;
  w.decorations = false;
  w.always_on_top = true;
  w.skip_taskbar = true;
  w.background_color = Rgba{0x11, 0x0d, 0x1a, 0xff};
  return w;
}

// Centre and radius are in the 32-unit drawing space, not in pixels.
struct Disc {
  double cx, cy, r;
  Rgba colour;
};

// Share of the pixel (x, y) inside the shape, from a 4 × 4 grid of samples:
// enough to smooth the edges of shapes this small.
template <class Inside>
double coverage(int x, int y, Inside inside) {
  int hits = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx)
      if (inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0)) ++hits;
  return hits / 16.0;
}

void blend(uint8_t* px, Rgba c, double share) {
  px[0] = static_cast<uint8_t>(std::lround(px[0] * (1 - share) + c.r * share));
  px[1] = static_cast<uint8_t>(std::lround(px[1] * (1 - share) + c.g * share));
  px[2] = static_cast<uint8_t>(std::lround(px[2] * (1 - share) + c.b * share));
}

}  // namespace

std::string SemVer::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // The signs go with their parts: 1.2.3 with pre "rc1" and build "7" reads 1.2.3-rc1+7, and
  // without both just 1.2.3.
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

Icon draw_app_icon(int size) {
  Icon icon;
  // Zero or a negative size gives an empty 0 × 0 icon, before the resize and the division by
  // `size`.
  if (size <= 0) return icon;
  icon.width = icon.height = size;
  icon.rgba.resize(static_cast<size_t>(size) * size * 4);
  // The picture is drawn on a 32-unit square; other sizes sample the same
  // shapes, so the installed icons and the window icon stay one picture.
  const double unit = 32.0 / size;
  const Rgba ground{0x14, 0x10, 0x1c, 0xff};
  const Rgba pink{0xff, 0x4f, 0xa3, 0xff};
  const Disc discs[] = {
      {12.5, 13.0, 3.6, {0x3d, 0xdc, 0x84, 0xff}},  // green
      {20.0, 14.5, 2.8, {0xff, 0xb2, 0x2e, 0xff}},  // amber
      {15.5, 20.5, 2.3, {0x4d, 0xa3, 0xff, 0xff}},  // blue
  };
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      uint8_t* px = &icon.rgba[(static_cast<size_t>(y) * size + x) * 4];
      px[0] = ground.r;
      px[1] = ground.g;
      px[2] = ground.b;
      px[3] = 0xff;
      double ring = coverage(x, y, [&](double fx, double fy) {
        // Samples arrive in pixels and are scaled to drawing units: at size 64 `unit` is 0.5, so
        // 32 maps to the centre, 16. The band below makes a ring 2.4 units thick.
        double d = std::hypot(fx * unit - 16.0, fy * unit - 16.0);
        return d >= 10.8 && d <= 13.2;
      });
      blend(px, pink, ring);
      for (const auto& d : discs)
        blend(px, d.colour, coverage(x, y, [&](double fx, double fy) {
                return std::hypot(fx * unit - d.cx, fy * unit - d.cy) <= d.r;
              }));
    }
  return icon;
}

Icon draw_window_icon() { return draw_app_icon(32); }

AppContext build_context(AssetTable assets) {
  AppContext c;
  c.product_name = std::string(kProductName);
  c.version = std::string(kAppVersion);
  c.identifier = std::string(kAppIdentifier);
  c.windows = {main_window(), popover_window()};
  c.csp =
      std::string("default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
                  "font-src 'self'; connect-src ipc: ") +
      kIpcOrigin;
  c.build = {"../dist", "http://localhost:1420"};
  c.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                    "icons/icon.icns", "icons/icon.ico"};
  c.bundle.external_bin = {"binaries/sorvane"};
  c.plugins = nlohmann::json::object();
  c.plugins["updater"] = {{"endpoints", nlohmann::json::array({std::string(kUpdateEndpoint)})},
                          {"pubkey", std::string(kUpdatePubkey)}};
  c.package.name = "sorvane";
  c.package.version = SemVer{kAppVersionMajor, kAppVersionMinor, kAppVersionPatch, "", ""};
  c.package.description = "sorvane desktop app";
  c.package.package_name = "sorvane-app";
  c.package.authors = std::string(kAuthors);
  c.default_window_icon = draw_window_icon();
  c.assets = std::move(assets);
  c.permissions = build_permission_table();
  return c;
}

std::optional<AppContext> context_thread_start(AssetTable assets,
                                               const std::function<AppContext(AssetTable)>& build) {
  // An exception must not leave a thread's start routine, as that would end the process.
  try {
    return build(std::move(assets));
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<AppContext> build_context_on_big_stack(AssetTable assets, std::string* thread_error,
                                                     const std::function<AppContext(AssetTable)>& build) {
  // The job lives on the caller's stack and points to the caller's `build`, which holds only
  // because this function joins the thread before returning.
  struct Job {
    AssetTable assets;
    const std::function<AppContext(AssetTable)>* build;
    std::optional<AppContext> result;
  } job{std::move(assets), &build, std::nullopt};
  auto body = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    // At 15 characters this is the longest name Linux accepts; a longer one would be refused.
    pthread_setname_np(pthread_self(), "sorvane-context");
    j->result = context_thread_start(std::move(j->assets), *j->build);
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0) {
    if (thread_error) *thread_error = "unable to create thread with 8MiB stack";
    return std::nullopt;
  }
  int rc = pthread_attr_setstacksize(&attr, 8u << 20);
  // Skipped when the stack size was refused, so `rc` carries either failure to the check below.
  if (rc == 0) rc = pthread_create(&thread, &attr, body, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    if (thread_error) *thread_error = "unable to create thread with 8MiB stack";
    return std::nullopt;
  }
  pthread_join(thread, nullptr);
  // Read only after the join, when the thread has finished writing. Empty with `thread_error`
  // untouched means the building failed, not the thread.
  return std::move(job.result);
}

}  // namespace sorvane::app::context
