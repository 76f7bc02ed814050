#pragma once
// The application context: the compiled-in description of the desktop
// application that the shell is built from. Identity, the two windows, the
// content-security policy, build and packaging settings, plug-in settings
// (the updater's feed and key), package information, the window icon, the
// embedded pages and the permission table. Every value is a constant;
// nothing is read from disk and nothing changes it after start.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/asset_table.h"
#include "context/permissions.h"

namespace sorvane::app::context {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

// Window options as the shell understands them; options left unset keep
// the shell's defaults.
struct WindowDefinition {
  std::string label;
  std::string url;  // a page of the asset table, with an optional fragment
  std::string title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height, x, y;
  bool center = false;
  bool resizable = true;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool focus = true;
  bool focusable = true;
  bool maximizable = true, minimizable = true, closable = true;
  bool shadow = true;
  bool drag_drop_enabled = true;
  std::optional<Rgba> background_color;
  std::optional<std::string> theme;  // unset: follow the desktop
  std::string title_bar_style = "visible";
  bool hidden_title = false;
  bool create = true;
  // Made when first shown, placed or asked for its handles instead of at
  // start: its page and web process cost nothing until someone opens it.
  bool create_on_first_use = false;
  bool fullscreen = false, maximized = false, transparent = false;
  bool content_protected = false, visible_on_all_workspaces = false;
  std::optional<bool> devtools;
};

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
  std::string text() const;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string description;
  std::string package_name;
  std::string authors;
};

struct BuildSettings {
  std::string frontend_dist;  // "../dist"
  std::string dev_url;        // development builds only
};

struct BundleSettings {
  std::vector<std::string> icons;
  std::vector<std::string> external_bin;
};

struct Icon {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowDefinition> windows;
  std::string csp;  // the policy as configured; the shell appends what it serves under
  BuildSettings build;
  BundleSettings bundle;
  nlohmann::json plugins;  // plug-in name -> settings ("updater": endpoints, pubkey)
  PackageInfo package;
  Icon default_window_icon;
  AssetTable assets;
  PermissionTable permissions;
};

// The http origin the policy names after "ipc:" for the command channel.
// Nothing listens there: the channel is the webview's message bridge, and
// the reserved ".invalid" name never resolves.
inline constexpr const char* kIpcOrigin = "http://ipc.invalid";

// Assembles the whole context from constants and the asset set.
AppContext build_context(AssetTable assets);

// The body of the context-building thread: build_context with the moved-in
// asset set; any exception thrown while building is caught and becomes the
// failed (empty) result, which the start-up routine turns into exit 101.
std::optional<AppContext> context_thread_start(AssetTable assets,
                                               const std::function<AppContext(AssetTable)>& build = build_context);

// Runs context_thread_start on a thread with an 8 MiB stack and waits for
// it. No value when building failed; a thread that cannot be started is
// reported through `thread_error` ("unable to create thread with 8MiB stack").
std::optional<AppContext> build_context_on_big_stack(AssetTable assets, std::string* thread_error,
                                                     const std::function<AppContext(AssetTable)>& build = build_context);

// The application's opaque icon, size × size pixels: a near-black square, a
// pink ring and three small discs (green, amber, blue). The window carries it
// at 32; the installed icon theme at every size it lists.
Icon draw_app_icon(int size);
Icon draw_window_icon();

}  // namespace sorvane::app::context
