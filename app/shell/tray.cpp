/*
 * Puts an icon with a menu in the desktop's tray through a library opened at run time. Creating
 * the tray loads the library's functions, writes the picture to a new folder, builds the GTK menu
 * and hands the picture's path and the menu to the indicator. A click runs from the GTK signal
 * through the row's stored id to the application's handler. The indicator pointer marks whether a
 * tray exists: label and title changes do nothing until creation has succeeded. The picture has
 * its own lifetime and can be removed while the indicator stays.
 */
#include "tray.h"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "threads/ending_signals.h"

namespace sorvane::app::shell {

// dlsym returns untyped addresses, so these signatures must match the library's C functions
// exactly; the compiler cannot check them.
struct Tray::Api {
  void* (*create)(const char* id, const char* icon, int category);
  void (*set_status)(void* indicator, int status);
  void (*set_menu)(void* indicator, GtkMenu* menu);
  void (*set_label)(void* indicator, const char* label, const char* guide);
  void (*set_title)(void* indicator, const char* title);
};

namespace {

// The library's header is not included, so its enum values are passed as plain integers.
constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusActive = 1;

// The library, loaded once for the process; nothing when neither exists.
const Tray::Api* load_api(std::string& error) {
  static Tray::Api api{};
  static std::string load_error;
  // The initializer runs once, and a failure is remembered too: later calls return the same text.
  // `api` and `load_error` are declared first because it fills them.
  static bool loaded = [] {
    void* lib = nullptr;
    for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"}) {
      // RTLD_NOW makes unresolved symbols fail here instead of at a later call. The handle is
      // never closed, since `api` points into the library.
      lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (lib) break;
      const char* e = dlerror();
      load_error = e ? e : name;
    }
    if (!lib) {
      load_error = "no app-indicator library (libayatana-appindicator3.so.1 or libappindicator3.so.1): " + load_error;
      return false;
    }
    api.create = reinterpret_cast<decltype(api.create)>(dlsym(lib, "app_indicator_new"));
    api.set_status = reinterpret_cast<decltype(api.set_status)>(dlsym(lib, "app_indicator_set_status"));
    api.set_menu = reinterpret_cast<decltype(api.set_menu)>(dlsym(lib, "app_indicator_set_menu"));
    api.set_label = reinterpret_cast<decltype(api.set_label)>(dlsym(lib, "app_indicator_set_label"));
    api.set_title = reinterpret_cast<decltype(api.set_title)>(dlsym(lib, "app_indicator_set_title"));
    // All functions or none, so the methods need no check for each pointer.
    if (!api.create || !api.set_status || !api.set_menu || !api.set_label || !api.set_title) {
      load_error = "the app-indicator library lacks a function it should have";
      return false;
    }
    return true;
  }();
  if (!loaded) {
    error = load_error;
    return nullptr;
  }
  return &api;
}

// The indicator names its icon by file: the picture goes to a private
// folder of ours for the life of the process.
std::string write_icon(const TraySpec& spec, std::string& folder, std::string& error) {
  // Pixels are four bytes each: 32 × 32 needs exactly 4096. The pixbuf trusts the dimensions it is
  // given, so a shorter buffer would be read past its end.
  if (spec.icon_width <= 0 || spec.icon_rgba.size() != static_cast<size_t>(spec.icon_width) * spec.icon_height * 4) {
    error = "the tray picture is not " + std::to_string(spec.icon_width) + " × " +
            std::to_string(spec.icon_height) + " RGBA pixels";
    return {};
  }
  std::string base = g_get_user_runtime_dir();
  std::string tmpl = base + "/sorvane-tray-XXXXXX";
  // mkdtemp replaces the X's in place and makes the folder accessible to its owner only. The
  // second try starts from a fresh template in the temporary folder.
  if (!mkdtemp(tmpl.data())) {
    tmpl = std::string(g_get_tmp_dir()) + "/sorvane-tray-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
      error = "cannot make a folder for the tray picture";
      return {};
    }
  }
  // Set before the picture is written, so remove_picture knows the folder even when a later step
  // fails.
  folder = tmpl;
  GBytes* bytes = g_bytes_new(spec.icon_rgba.data(), spec.icon_rgba.size());
  GdkPixbuf* pb = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, spec.icon_width,
                                            spec.icon_height, spec.icon_width * 4);
  g_bytes_unref(bytes);
  std::string path = folder + "/sorvane-tray.png";
  GError* err = nullptr;
  bool ok = pb && gdk_pixbuf_save(pb, path.c_str(), "png", &err, nullptr);
  if (pb) g_object_unref(pb);
  threads::remove_on_ending(path, folder);
  if (!ok) {
    error = err ? err->message : "cannot write the tray picture";
    g_clear_error(&err);
    return {};
  }
  return path;
}

void on_item_activate(GtkMenuItem* item, gpointer data) {
  auto* tray = static_cast<Tray*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "sorvane-item-id"));
  if (id) tray->dispatch(id);
}

}  // namespace

Tray::~Tray() { remove_picture(); }

// The file goes before the folder, because rmdir removes only empty ones. Clearing the name makes
// a second call do nothing, such as the destructor's after an explicit removal.
void Tray::remove_picture() {
  if (icon_dir_.empty()) return;
  threads::remove_on_ending("", "");
  unlink((icon_dir_ + "/sorvane-tray.png").c_str());
  rmdir(icon_dir_.c_str());
  icon_dir_.clear();
}

// Returns a text on failure. The indicator, menu and handler are stored only at the end, so a
// failed attempt leaves exists() false.
ShellError Tray::create(const TraySpec& spec, std::function<void(const std::string&)> on_item) {
  if (indicator_) return "the tray icon exists already";
  std::string error;
  const Api* api = load_api(error);
  if (!api) return error;
  std::string icon = write_icon(spec, icon_dir_, error);
  if (icon.empty()) return error;

  GtkWidget* menu = gtk_menu_new();
  std::map<std::string, GtkWidget*> items;
  for (const auto& item : spec.menu) {
    GtkWidget* row = item.is_separator() ? gtk_separator_menu_item_new()
                                         : gtk_menu_item_new_with_label(item.text.c_str());
    if (!item.is_separator()) {
      // The row owns this copy of the id and frees it with itself, so `spec` need not outlive the
      // call.
      g_object_set_data_full(G_OBJECT(row), "sorvane-item-id", g_strdup(item.id.c_str()), g_free);
      // The row keeps a bare pointer to this object, which must therefore stay at its address
      // while the menu can be used.
      g_signal_connect(row, "activate", G_CALLBACK(on_item_activate), this);
      // Separators have no entry. With a repeated id the later row wins here, though both rows
      // still dispatch that id.
      items[item.id] = row;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), row);
  }
  gtk_widget_show_all(menu);

  void* indicator = api->create(spec.id.c_str(), icon.c_str(), kCategoryApplicationStatus);
  if (!indicator) {
    // No indicator has taken the menu, so it is destroyed here along with its rows.
    gtk_widget_destroy(menu);
    return "the app-indicator library made no tray icon";
  }
  api->set_status(indicator, kStatusActive);
  api->set_menu(indicator, GTK_MENU(menu));
  api_ = api;
  indicator_ = indicator;
  menu_ = menu;
  items_ = std::move(items);
  on_item_ = std::move(on_item);
  return std::nullopt;
}

void Tray::set_label(const std::string& label) {
  if (!indicator_) return;
  label_ = label;
  // The last argument is a sizing guide: room for "100%" keeps the width steady as the label
  // changes.
  api_->set_label(indicator_, label.c_str(), "100%");
}

void Tray::set_title(const std::string& title) {
  if (!indicator_) return;
  title_ = title;
  api_->set_title(indicator_, title.c_str());
}

// Emits the row's own signal, so it takes the same path as a click; an unknown id is ignored.
void Tray::activate(const std::string& item_id) {
  if (auto it = items_.find(item_id); it != items_.end()) gtk_menu_item_activate(GTK_MENU_ITEM(it->second));
}

void Tray::dispatch(const std::string& item_id) {
  // Calling an empty std::function would throw, hence the test.
  if (on_item_) on_item_(item_id);
}

}  // namespace sorvane::app::shell
