// Whether the desktop shows tray icons: a StatusNotifierWatcher on the
// session bus with a host registered, or an XEmbed system tray (the owner of
// the screen's `_NET_SYSTEM_TRAY_S<n>` selection, which the app-indicator
// library falls back to). Asked each time it matters, never remembered:
// panels and their extensions come and go while the application runs, and
// a question asked at a close costs two round trips.

#include <gdk/gdkx.h>

#include <string>

#include "shell_impl.h"

namespace sorvane::app::shell {

namespace {

// A watcher that does not answer within this is taken as no host: the
// question is asked on the GUI thread.
constexpr int kWatcherAnswerMs = 1000;

bool status_notifier_host_registered() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  g_clear_error(&error);
  if (!bus) return false;
  // Without a watcher the bus answers at once that the name has no owner;
  // an activatable watcher is not started just to be asked.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kWatcherAnswerMs, nullptr, &error);
  g_clear_error(&error);
  g_object_unref(bus);
  if (!reply) return false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  bool registered = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  if (value) g_variant_unref(value);
  return registered;
}

bool xembed_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  const int screen = gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display));
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display),
                            gdk_x11_get_xatom_by_name_for_display(display, selection.c_str())) != None;
}

}  // namespace

bool tray_host_present() { return xembed_tray_present() || status_notifier_host_registered(); }

}  // namespace sorvane::app::shell
