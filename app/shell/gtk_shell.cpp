/*
 * Runs the GTK application and drives its windows, web views and tray from calls that may come
 * from other threads. run starts the loop; its activate signal checks the primary claim, creates
 * the windows and then calls setup, and exit ends the loop. Work from elsewhere waits in a queue
 * under a mutex until an idle callback drains it on the GUI thread. Windows sit in a map by label,
 * from create_window until on_destroy, and those marked for first use are made by need.
 */
#include "gtk_shell.h"

#include <cstdio>
#include <cstdlib>

#include "shell_impl.h"
#include "windows/renderer.h"

namespace sorvane::app::shell {

namespace {

// Takes the whole queue at once and runs it in order without the lock, so a function may itself
// post; what it adds runs in the next round of the same call.
gboolean drain_queue(gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  while (true) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(impl->queue_mu);
      if (impl->queue.empty()) {
        // The flag is cleared under the lock that saw the queue empty. A post that comes just
        // after finds it false and schedules a new drain, so no work is left waiting.
        impl->drain_scheduled = false;
        return G_SOURCE_REMOVE;
      }
      batch.swap(impl->queue);
    }
    for (auto& fn : batch) fn();
  }
}

// Returns a new reference that the caller must drop, or null when the pixels do not match the
// size. A 32 by 32 icon needs 32 * 32 * 4 = 4096 bytes, with rows of 128.
GdkPixbuf* icon_pixbuf(const context::Icon& icon) {
  if (icon.rgba.size() != static_cast<size_t>(icon.width) * icon.height * 4 || icon.width <= 0) return nullptr;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pb = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                            icon.height, icon.width * 4);
  // The pixbuf keeps its own reference to the bytes, which g_bytes_new copied from the icon.
  g_bytes_unref(bytes);
  return pb;
}

// TRUE stops the close and keeps the window; FALSE lets GTK destroy it, which leads to on_destroy.
// Without a handler the window closes.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<ShellWindow*>(g_object_get_data(G_OBJECT(data), "sorvane-shell-window"));
  auto* impl = static_cast<GtkShell::Impl*>(g_object_get_data(G_OBJECT(data), "sorvane-shell"));
  if (!w || !impl || !impl->window_handler) return FALSE;
  return impl->window_handler(w->label, WindowEvent::close_requested) ? TRUE : FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<ShellWindow*>(g_object_get_data(G_OBJECT(data), "sorvane-shell-window"));
  auto* impl = static_cast<GtkShell::Impl*>(g_object_get_data(G_OBJECT(data), "sorvane-shell"));
  if (w && impl && impl->window_handler) impl->window_handler(w->label, WindowEvent::focus_lost);
  // FALSE lets GTK's own focus handling go on.
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(g_object_get_data(G_OBJECT(data), "sorvane-shell"));
  auto* w = static_cast<ShellWindow*>(g_object_get_data(G_OBJECT(data), "sorvane-shell-window"));
  if (!impl || !w) return;
  // Copied because the label lives in the map entry that is about to be erased.
  std::string label = w->label;
  impl->listeners.erase(label);
  impl->windows.erase(label);
}

void on_activate(GApplication*, gpointer data) { static_cast<GtkShell::Impl*>(data)->activate(); }

}  // namespace

// Can be called from any thread, and never runs fn before returning. One scheduled drain serves
// all the posts made until the queue is found empty.
void GtkShell::Impl::post(std::function<void()> fn) {
  std::lock_guard lock(queue_mu);
  queue.push_back(std::move(fn));
  if (!drain_scheduled) {
    drain_scheduled = true;
    // An idle source normally has a lower priority; the default one keeps posted work from waiting
    // behind redraws.
    g_idle_add_full(G_PRIORITY_DEFAULT, drain_queue, this, nullptr);
  }
}

// The first activation builds everything; later ones only call the second launch handler. If the
// primary claim fails, activated stays false and run returns the loop's own status.
void GtkShell::Impl::activate() {
  if (activated) {
    // A second launch reached us through the application's bus name.
    if (second_launch_handler) second_launch_handler();
    return;
  }
  // Not holding the application lets the loop end at once, with status 0.
  if (primary_claim && !primary_claim()) return;
  activated = true;
  // The hold keeps the loop running with no window open; exit releases it.
  g_application_hold(G_APPLICATION(app));
  follow_color_scheme();
  create_windows();
  // Comes last so that setup finds the windows already made.
  if (setup) setup();
}

void GtkShell::Impl::create_windows() {
  web = webkit_web_context_new();
  // The scheme must be registered before a window loads its first page from it.
  register_page_scheme(web, this);
  for (const auto& def : ctx.windows)
    if (def.create && !def.create_on_first_use) create_window(def);
}

// Gives the definition of a window that is still to be made on first use. Once made it no longer
// counts, so a window that was closed is not made again.
const context::WindowDefinition* GtkShell::Impl::deferred(const std::string& label) const {
  if (ever_made.contains(label)) return nullptr;
  for (const auto& def : ctx.windows)
    if (def.label == label && def.create && def.create_on_first_use) return &def;
  return nullptr;
}

// Finds the window or makes a deferred one. Null means the label is unknown, the window is gone,
// or activation has not happened yet.
ShellWindow* GtkShell::Impl::need(const std::string& label) {
  if (auto* w = find(label)) return w;
  // Before activation there is no web context to make it in.
  const auto* def = web ? deferred(label) : nullptr;
  if (!def) return nullptr;
  create_window(*def);
  return find(label);
}

void GtkShell::Impl::create_window(const context::WindowDefinition& def) {
  // Recorded for good: on_destroy removes the window's entry but not this mark, which is what
  // deferred tests.
  ever_made.insert(def.label);
  ShellWindow& w = windows[def.label];
  w.label = def.label;
  w.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_application_add_window(app, w.window);
  // The signal handlers get back to the entry through this pointer, so the entry must stay at its
  // address until on_destroy erases it.
  g_object_set_data(G_OBJECT(w.window), "sorvane-shell-window", &w);
  g_object_set_data(G_OBJECT(w.window), "sorvane-shell", this);
  gtk_window_set_title(w.window, def.title.c_str());
  gtk_window_set_resizable(w.window, def.resizable);
  gtk_window_set_decorated(w.window, def.decorations);
  gtk_window_set_keep_above(w.window, def.always_on_top);
  gtk_window_set_keep_below(w.window, def.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(w.window, def.skip_taskbar);
  gtk_window_set_skip_pager_hint(w.window, def.skip_taskbar);
  gtk_window_set_accept_focus(w.window, def.focusable);
  gtk_window_set_focus_on_map(w.window, def.focus);
  gtk_window_set_deletable(w.window, def.closable);
  if (def.center) gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
  // A position counts only when both coordinates are given, and is applied after centring.
  if (def.x && def.y) gtk_window_move(w.window, static_cast<int>(*def.x), static_cast<int>(*def.y));
  if (GdkPixbuf* icon = icon_pixbuf(ctx.default_window_icon)) {
    gtk_window_set_icon(w.window, icon);
    g_object_unref(icon);
  }
  int width = static_cast<int>(def.width), height = static_cast<int>(def.height);
  // A bound given for one side leaves the other open: a minimum width of 400 alone gives 400 by 0,
  // a maximum height of 900 alone gives G_MAXINT by 900. Only the mask bits that are set take
  // effect.
  if (def.min_width || def.min_height || def.max_width || def.max_height) {
    GdkGeometry hints{};
    int mask = 0;
    if (def.min_width || def.min_height) {
      hints.min_width = static_cast<int>(def.min_width.value_or(0));
      hints.min_height = static_cast<int>(def.min_height.value_or(0));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (def.max_width || def.max_height) {
      hints.max_width = static_cast<int>(def.max_width.value_or(G_MAXINT));
      hints.max_height = static_cast<int>(def.max_height.value_or(G_MAXINT));
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(w.window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }

  w.content = webkit_user_content_manager_new();
  // The bridge goes into the content manager before the view exists, so the first document already
  // has it.
  install_bridge(w);
  // Both properties can only be set while the view is being constructed.
  w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                        "user-content-manager", w.content, nullptr));
  connect_view_guards(w.view, this);
  WebKitSettings* settings = webkit_web_view_get_settings(w.view);
  webkit_settings_set_enable_developer_extras(settings, def.devtools.value_or(false));
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (def.background_color) {
    // Channels from 0 to 255 become 0 to 1, so 51 gives 0.2.
    GdkRGBA bg{def.background_color->r / 255.0, def.background_color->g / 255.0,
               def.background_color->b / 255.0, def.background_color->a / 255.0};
    webkit_web_view_set_background_color(w.view, &bg);
  }
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
  if (def.resizable) {
    gtk_window_set_default_size(w.window, width, height);
  } else {
    // A window that cannot be resized takes its content's requested size.
    gtk_widget_set_size_request(GTK_WIDGET(w.view), width, height);
  }
  if (def.maximized) gtk_window_maximize(w.window);
  if (def.fullscreen) gtk_window_fullscreen(w.window);

  g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), w.window);
  g_signal_connect(w.window, "focus-out-event", G_CALLBACK(on_focus_out), w.window);
  g_signal_connect(w.window, "destroy", G_CALLBACK(on_destroy), w.window);

  gtk_widget_show(GTK_WIDGET(w.view));
  std::string uri = std::string(kPageOrigin) + "/" + def.url;
  // The load starts after the bridge and the guards are in place, and also for a window that stays
  // hidden, so its page need not wait for show_window.
  webkit_web_view_load_uri(w.view, uri.c_str());
  if (def.visible) gtk_widget_show(GTK_WIDGET(w.window));
}

GtkShell::GtkShell(context::AppContext ctx) : impl_(std::make_unique<Impl>(std::move(ctx))) {}

GtkShell::~GtkShell() {
  if (impl_->app) g_object_unref(impl_->app);
}

namespace {

// Before the first web view: the page processes inherit the environment.
void choose_renderer() {
  windows::RendererFacts facts;
  facts.gpu_device = windows::has_gpu_device();
  // An unset variable gives no value, while one set to nothing gives an empty string.
  facts.env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  // The last argument makes setenv replace a value that is already there.
  for (const auto& [name, value] : windows::renderer_settings(facts)) ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace

// Blocks until the loop ends. The calling thread becomes the GUI thread, and its id is stored
// before the loop starts because on_gui_thread depends on it.
int GtkShell::run(std::function<void()> setup) {
  choose_renderer();
  impl_->gui_thread = std::this_thread::get_id();
  impl_->setup = std::move(setup);
  impl_->app = gtk_application_new(impl_->ctx.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(impl_->app, "activate", G_CALLBACK(on_activate), impl_.get());
  int status = g_application_run(G_APPLICATION(impl_->app), 0, nullptr);
  // The process leaves without destructors once this returns.
  impl_->tray.remove_picture();
  // A second launch leaves without activating here: its status is the
  // remote call's, 0 when the running instance took it, and 0 when the
  // primary claim found another instance running.
  if (!impl_->activated) return status;
  return impl_->exit_code;
}

void GtkShell::exit(int code) {
  // Always posted, even from the GUI thread, so the caller's own work finishes before the windows
  // go.
  impl_->post([impl = impl_.get(), code] {
    impl->exit_code = code;
    // Destroying a window makes on_destroy erase its map entry, which would break a loop over the
    // map itself; hence the list of pointers.
    std::vector<GtkWindow*> open;
    for (auto& [label, w] : impl->windows) open.push_back(w.window);
    for (GtkWindow* w : open) gtk_widget_destroy(GTK_WIDGET(w));
    g_application_release(G_APPLICATION(impl->app));
    g_application_quit(G_APPLICATION(impl->app));
  });
}

// Like the setters below, this stores the function without a lock, so it belongs before run;
// activate reads the claim only at startup.
void GtkShell::set_primary_claim(std::function<bool()> claim) { impl_->primary_claim = std::move(claim); }

void GtkShell::set_command_handler(std::function<void(CommandCall, ReplyFn)> handler) {
  impl_->command_handler = std::move(handler);
}
void GtkShell::set_window_event_handler(WindowEventFn handler) { impl_->window_handler = std::move(handler); }
void GtkShell::set_second_launch_handler(std::function<void()> handler) {
  impl_->second_launch_handler = std::move(handler);
}
void GtkShell::set_tray_menu_handler(std::function<void(const std::string&)> handler) {
  impl_->tray_menu_handler = std::move(handler);
}
void GtkShell::set_tray_icon_handler(std::function<void(const TrayIconEvent&)> handler) {
  impl_->tray_icon_handler = std::move(handler);
}

// Runs fn at once on the GUI thread, ahead of anything queued; from another thread it returns
// without waiting for it.
void GtkShell::run_on_main(std::function<void()> fn) {
  if (impl_->on_gui_thread()) {
    fn();
  } else {
    impl_->post(std::move(fn));
  }
}

void GtkShell::emit(const std::string& event, const std::string& payload_json) {
  // The strings are captured by value because the caller's are gone by the time the queue is
  // drained.
  impl_->post([impl = impl_.get(), event, payload_json] { impl->dispatch_event(nullptr, event, payload_json); });
}

void GtkShell::emit_to(const std::string& label, const std::string& event, const std::string& payload_json) {
  impl_->post([impl = impl_.get(), label, event, payload_json] {
    impl->dispatch_event(&label, event, payload_json);
  });
}

// A deferred window counts as existing although nothing has been made yet.
bool GtkShell::has_window(const std::string& label) {
  return impl_->on_main([&] { return impl_->find(label) != nullptr || impl_->deferred(label) != nullptr; });
}

void GtkShell::show_window(const std::string& label) {
  // The function captures label by reference, so on_main must not return before it has run; the
  // calls below rely on the same.
  impl_->on_main([&] {
    if (auto* w = impl_->need(label)) gtk_widget_show(GTK_WIDGET(w->window));
  });
}

void GtkShell::hide_window(const std::string& label) {
  impl_->on_main([&] {
    // Uses find rather than need: hiding a window that was never made should not create it.
    if (auto* w = impl_->find(label)) gtk_widget_hide(GTK_WIDGET(w->window));
  });
}

void GtkShell::unminimize_window(const std::string& label) {
  impl_->on_main([&] {
    if (auto* w = impl_->need(label)) gtk_window_deiconify(w->window);
  });
}

void GtkShell::focus_window(const std::string& label) {
  impl_->on_main([&] {
    if (auto* w = impl_->need(label)) gtk_window_present(w->window);
  });
}

std::optional<bool> GtkShell::is_window_visible(const std::string& label) {
  return impl_->on_main([&]() -> std::optional<bool> {
    auto* w = impl_->find(label);
    // A deferred window is reported as not visible; only a label with no window and no pending
    // definition gives no value.
    if (!w) return impl_->deferred(label) ? std::optional<bool>(false) : std::nullopt;
    return gtk_widget_get_visible(GTK_WIDGET(w->window)) != FALSE;
  });
}

// Makes a deferred window if needed. One without a GDK window yet is on no monitor, so the primary
// monitor stands in, then the first one; with no monitor at all there is no value.
std::optional<Rect> GtkShell::window_monitor(const std::string& label) {
  return impl_->on_main([&]() -> std::optional<Rect> {
    auto* w = impl_->need(label);
    if (!w) return std::nullopt;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->window));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    return Rect{g.x, g.y, g.width, g.height};
  });
}

std::optional<Size> GtkShell::window_outer_size(const std::string& label) {
  return impl_->on_main([&]() -> std::optional<Size> {
    auto* w = impl_->need(label);
    if (!w) return std::nullopt;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
    // The frame extents include the window manager's border and title bar. Before the window is
    // realized only GTK's own size is available.
    if (gdk && gtk_widget_get_realized(GTK_WIDGET(w->window))) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      return Size{frame.width, frame.height};
    }
    int width = 0, height = 0;
    gtk_window_get_size(w->window, &width, &height);
    return Size{width, height};
  });
}

ShellError GtkShell::move_window(const std::string& label, int x, int y) {
  return impl_->on_main([&]() -> ShellError {
    auto* w = impl_->need(label);
    if (!w) return "no window labelled " + label;
    gtk_window_move(w->window, x, y);
    return std::nullopt;
  });
}

ShellError GtkShell::create_tray(const TraySpec& spec) {
  return impl_->on_main([&]() -> ShellError {
    auto* impl = impl_.get();
    // The handler is looked up at each click, so it may be set after the tray is made.
    return impl->tray.create(spec, [impl](const std::string& id) {
      if (impl->tray_menu_handler) impl->tray_menu_handler(id);
    });
  });
}

bool GtkShell::has_tray() {
  return impl_->on_main([&] { return impl_->tray.exists(); });
}

bool GtkShell::has_tray_host() {
  return impl_->on_main([] { return tray_host_present(); });
}

void GtkShell::set_tray_title(const std::string& title) {
  impl_->on_main([&] { impl_->tray.set_label(title); });
}

void GtkShell::set_tray_tooltip(const std::string& tooltip) {
  // The tray's title holds the tooltip, while set_tray_title fills its label; tray_texts returns
  // the pair in the order label, title.
  impl_->on_main([&] { impl_->tray.set_title(tooltip); });
}

void GtkShell::notify(const std::string& title, const std::string& body) { send_notification(title, body); }

ShellError GtkShell::open_url(const std::string& url) {
  return impl_->on_main([&]() -> ShellError {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::nullopt;
    std::string message = error ? error->message : "no handler for " + url;
    g_clear_error(&error);
    return message;
  });
}

// A choice can be taken once: a match clears it, so a second call with the same path gives false.
// A different path leaves it in place.
bool GtkShell::take_save_dialog_choice(const std::string& path) {
  std::lock_guard lock(impl_->save_mu);
  if (impl_->save_choice != path) return false;
  impl_->save_choice.reset();
  return true;
}

WindowFacts GtkShell::window_facts(const std::string& label) {
  return impl_->on_main([&] {
    WindowFacts f;
    auto* w = impl_->find(label);
    // An unknown or deferred label gives the default facts, and nothing is created just by asking.
    if (!w) return f;
    f.exists = true;
    f.visible = gtk_widget_get_visible(GTK_WIDGET(w->window));
    f.resizable = gtk_window_get_resizable(w->window);
    f.decorated = gtk_window_get_decorated(w->window);
    f.skip_taskbar = gtk_window_get_skip_taskbar_hint(w->window);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
    // This is the state GDK reports, not the hint set in create_window, so it is false until the
    // window has a GDK window.
    f.keep_above = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ABOVE);
    gtk_window_get_size(w->window, &f.width, &f.height);
    const char* title = gtk_window_get_title(w->window);
    f.title = title ? title : "";
    const char* uri = webkit_web_view_get_uri(w->view);
    f.uri = uri ? uri : "";
    return f;
  });
}

// The pointer is borrowed and is valid only until the window is destroyed; a deferred window is
// made first.
void* GtkShell::native_window(const std::string& label) {
  return impl_->on_main([&]() -> void* {
    auto* w = impl_->need(label);
    return w ? w->window : nullptr;
  });
}

void* GtkShell::native_view(const std::string& label) {
  return impl_->on_main([&]() -> void* {
    auto* w = impl_->need(label);
    return w ? w->view : nullptr;
  });
}

void GtkShell::activate_tray_item(const std::string& item_id) {
  impl_->on_main([&] { impl_->tray.activate(item_id); });
}

std::pair<std::string, std::string> GtkShell::tray_texts() {
  return impl_->on_main([&] { return std::make_pair(impl_->tray.label(), impl_->tray.title()); });
}

}  // namespace sorvane::app::shell
