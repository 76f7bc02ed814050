/*
 * Asks the desktop to show a file, and falls back to opening its folder. A heap-allocated Reveal
 * carries the path and the callback through the asynchronous bus call; whichever function reports
 * the result also deletes it.
 */
#include "file_manager.h"

#include <gio/gio.h>

namespace sorvane::app::shell {

namespace {

struct Reveal {
  std::string path;
  std::function<void(ShellError)> done;
};

// "/a/b.txt" gives "/a", and "/a" gives "/".
std::string parent_of(const std::string& path) {
  char* dir = g_path_get_dirname(path.c_str());
  std::string out = dir;
  g_free(dir);
  return out;
}

// Ends the request: calls done once, then frees r, which must not be used afterwards.
void open_parent(Reveal* r) {
  GError* error = nullptr;
  std::string uri = file_uri(parent_of(r->path));
  ShellError result;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
    result = error ? std::string(error->message) : "no file manager for " + uri;
  g_clear_error(&error);
  r->done(result);
  delete r;
}

void on_show_items(GObject* source, GAsyncResult* res, gpointer data) {
  auto* r = static_cast<Reveal*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
  if (reply) {
    g_variant_unref(reply);
    r->done(std::nullopt);
    delete r;
    return;
  }
  // Any failure, including no answer within the 5000 ms limit, leads to the folder instead.
  g_clear_error(&error);
  open_parent(r);
}

}  // namespace

std::string file_uri(const std::string& path) {
  GError* error = nullptr;
  char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  g_clear_error(&error);
  if (!uri) return {};
  std::string out = uri;
  g_free(uri);
  return out;
}

void reveal_in_file_manager(const std::string& path, std::function<void(ShellError)> done) {
  if (path.empty() || path.front() != '/') {
    done("not an absolute path: " + path);
    return;
  }
  auto* r = new Reveal{path, std::move(done)};
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  g_clear_error(&error);
  if (!bus) {
    // Here, as in the refusal above, done runs before this function returns.
    open_parent(r);
    return;
  }
  std::string uri = file_uri(path);
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_show_items, r);
  g_object_unref(bus);
}

}  // namespace sorvane::app::shell
