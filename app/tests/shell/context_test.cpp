/*
 * Holds the built application context to written-out values: identity, package data, bundle,
 * content policy, updater settings and the two windows. It also samples pixels of the drawn window
 * icon and checks how a build that throws on its own thread is reported. A deliberate change to
 * one of these constants has to be made here as well.
 */
#include "context/app_context.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "context/identity.h"

namespace sorvane::app::context {
namespace {

// The result refers into the context's own list, so the context must outlive it. An unknown label
// throws, which fails the test with the label in its text.
const WindowDefinition& window(const AppContext& c, const std::string& label) {
  for (const auto& w : c.windows)
    if (w.label == label) return w;
  throw std::runtime_error("no window " + label);
}

TEST(AppContext, IdentityPackageAndSettings) {
  // Built from an empty asset table; none of the values below depend on assets.
  AppContext c = build_context({});
  EXPECT_EQ(c.product_name, "sorvane");
  EXPECT_EQ(c.version, "0.1.6");
  EXPECT_EQ(c.identifier, "dev.sorvane.app");
  EXPECT_EQ(c.package.name, "sorvane");
  EXPECT_EQ(c.package.version.text(), "0.1.6");
  EXPECT_EQ(c.package.description, "sorvane desktop app");
  EXPECT_EQ(c.package.package_name, "sorvane-app");
  EXPECT_FALSE(c.package.authors.empty());
  EXPECT_EQ(c.build.frontend_dist, "../dist");
  EXPECT_EQ(c.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                     "icons/128x128@2x.png", "icons/icon.icns",
                                                     "icons/icon.ico"}));
  EXPECT_EQ(c.bundle.external_bin, std::vector<std::string>{"binaries/sorvane"});
  EXPECT_EQ(c.csp,
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self'; "
            "connect-src ipc: http://ipc.invalid");
  // `at` throws when a key is missing. The size is asserted before index 0 is used, because
  // indexing a const JSON array past its end is undefined.
  const auto& updater = c.plugins.at("updater");
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
  EXPECT_NE(updater["endpoints"][0].get<std::string>().find("/app/latest.json"), std::string::npos);
  EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
  // An exact count, so adding or dropping a permission shows up here.
  EXPECT_EQ(c.permissions.allowed.size(), 119u);
}

TEST(AppContext, WindowTable) {
  AppContext c = build_context({});
  ASSERT_EQ(c.windows.size(), 2u);
  EXPECT_EQ(c.windows[0].label, "main");
  EXPECT_EQ(c.windows[1].label, "popover");
  const auto& m = window(c, "main");
  const auto& p = window(c, "popover");
  struct Row {
    const char* option;
    std::string main, popover;
  };
  auto b = [](bool v) { return std::string(v ? "on" : "off"); };
  // Sizes are cut to whole numbers, so 1280.0 by 840.0 reads "1280x840" and a fraction would not
  // show.
  auto size = [](double w, double h) { return std::to_string(int(w)) + "x" + std::to_string(int(h)); };
  // Every option becomes text so that both windows fit one table. Some rows fold several flags:
  // `focus` is on when the window has focus and is focusable, and `fullscreen etc.` is off when
  // all four of its flags are off.
  std::vector<Row> rows = {
      {"url", m.url, p.url},
      {"title", m.title, p.title},
      {"size", size(m.width, m.height), size(p.width, p.height)},
      {"min", m.min_width ? size(*m.min_width, *m.min_height) : "unset", p.min_width ? "set" : "unset"},
      {"center", b(m.center), b(p.center)},
      {"resizable", b(m.resizable), b(p.resizable)},
      {"visible", b(m.visible), b(p.visible)},
      {"decorations", b(m.decorations), b(p.decorations)},
      {"alwaysOnTop", b(m.always_on_top), b(p.always_on_top)},
      {"skipTaskbar", b(m.skip_taskbar), b(p.skip_taskbar)},
      {"focus", b(m.focus && m.focusable), b(p.focus && p.focusable)},
      {"closable", b(m.closable && m.maximizable && m.minimizable), b(p.closable && p.maximizable && p.minimizable)},
      {"shadow", b(m.shadow && m.drag_drop_enabled), b(p.shadow && p.drag_drop_enabled)},
      {"titleBarStyle", m.title_bar_style, p.title_bar_style},
      {"hiddenTitle", b(m.hidden_title), b(p.hidden_title)},
      {"create", b(m.create), b(p.create)},
      {"fullscreen etc.", b(m.fullscreen || m.maximized || m.transparent || m.always_on_bottom),
       b(p.fullscreen || p.maximized || p.transparent || p.always_on_bottom)},
      {"theme", m.theme.value_or("unset"), p.theme.value_or("unset")},
  };
  std::vector<Row> expected = {
      {"url", "index.html", "index.html#popover"},
      {"title", "sorvane", "sorvane"},
      {"size", "1280x840", "380x580"},
      {"min", "1000x660", "unset"},
      {"center", "on", "off"},
      {"resizable", "on", "off"},
      {"visible", "on", "off"},
      {"decorations", "on", "off"},
      {"alwaysOnTop", "off", "on"},
      {"skipTaskbar", "off", "on"},
      {"focus", "on", "on"},
      {"closable", "on", "on"},
      {"shadow", "on", "on"},
      {"titleBarStyle", "overlay", "visible"},
      {"hiddenTitle", "on", "off"},
      {"create", "on", "on"},
      {"fullscreen etc.", "off", "off"},
      {"theme", "unset", "unset"},
  };
  // Rows are paired by position, so both tables must list the options in the same order. The
  // option name serves as the failure message.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].main, expected[i].main) << rows[i].option;
    EXPECT_EQ(rows[i].popover, expected[i].popover) << rows[i].option;
  }
  EXPECT_EQ(m.background_color, (Rgba{0x11, 0x0d, 0x1a, 0xff}));
  EXPECT_EQ(p.background_color, (Rgba{0x11, 0x0d, 0x1a, 0xff}));
}

TEST(AppContext, WindowIconIsAnOpaqueDrawing) {
  Icon icon = draw_window_icon();
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  // 32 x 32 pixels of four bytes make 4096. Alpha is the fourth byte of each pixel, so the loop
  // starts at 3 and steps by 4.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  for (size_t i = 3; i < icon.rgba.size(); i += 4) ASSERT_EQ(icon.rgba[i], 255);
  // Points at a pixel's red byte, with green next to it. For (16, 4) the offset is (4 * 32 + 16) *
  // 4 = 576.
  auto px = [&](int x, int y) { return &icon.rgba[(y * 32 + x) * 4]; };
  EXPECT_LT(px(0, 0)[0], 40);    // near-black corner
  EXPECT_GT(px(16, 4)[0], 200);  // the pink ring at its top
  EXPECT_GT(px(12, 13)[1], 180);  // the green disc
}

TEST(AppContext, AFailedBuildIsTheThreadsFailedResult) {
  std::string thread_error;
  auto ok = build_context_on_big_stack({}, &thread_error);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->identifier, "dev.sorvane.app");
  // The third argument replaces the builder with one that throws. The exception must not escape
  // the thread: the caller gets no value, and the thread's error text stays empty, which tells a
  // failed build from a thread error.
  auto failed = build_context_on_big_stack({}, &thread_error, [](AssetTable) -> AppContext {
    throw std::runtime_error("broken constant");
  });
  EXPECT_FALSE(failed.has_value());
  EXPECT_TRUE(thread_error.empty());
}

}  // namespace
}  // namespace sorvane::app::context
