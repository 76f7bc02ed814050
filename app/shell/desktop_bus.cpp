// What the shell asks of the desktop over the session bus: notifications,
// and the colour-scheme preference of the desktop portal, followed live so
// the pages' prefers-color-scheme changes with the desktop's.

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "context/identity.h"
#include "shell_impl.h"

namespace sorvane::app::shell {

namespace {

GDBusConnection* session_bus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  g_clear_error(&error);
  return bus;  // a new reference, or null without a session bus
}

// The portal's values are "prefer dark" (1), "prefer light" (2) and no
// preference (0). GTK's dark preference is what the webview reads.
void apply_color_scheme(GVariant* value) {
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  if (!value) return;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    gboolean dark = g_variant_get_uint32(value) == 1;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
  }
  g_variant_unref(value);
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  g_clear_error(&error);
  if (!reply) return;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  apply_color_scheme(value);
}

void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, gpointer) {
  const char* ns = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0) {
    apply_color_scheme(value);
  } else if (value) {
    g_variant_unref(value);
  }
}

}  // namespace

void follow_color_scheme() {
  GDBusConnection* bus = session_bus();
  if (!bus) return;
  g_dbus_connection_signal_subscribe(bus, nullptr, "org.freedesktop.portal.Settings", "SettingChanged",
                                     "/org/freedesktop/portal/desktop", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                     on_setting_changed, nullptr, nullptr);
  g_dbus_connection_call(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                         "org.freedesktop.portal.Settings", "Read",
                         g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_read, nullptr);
  g_object_unref(bus);
}

namespace {

// Whether the notification server reads bodies as markup: asked once with
// GetCapabilities, so a server without "body-markup" is not sent escapes
// that it would show as "&apos;".
std::mutex g_caps_mu;
std::optional<bool> g_body_markup;

struct PendingNote {
  std::string title, body;
};

void notify_now(GDBusConnection* bus, const std::string& title, const std::string& body, bool markup) {
  char* valid_title = g_utf8_make_valid(title.c_str(), static_cast<gssize>(title.size()));
  char* valid_body = g_utf8_make_valid(body.c_str(), static_cast<gssize>(body.size()));
  // A body read as markup must carry a file name with "<" or "&" as text.
  char* shown = markup ? g_markup_escape_text(valid_body, -1) : g_strdup(valid_body);
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // The desktop shows the notification under the app's menu entry: its
  // name and icon.
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(std::string(context::kAppIdentifier).c_str()));
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susssasa{sv}i)", "sorvane", 0u, "", valid_title, shown, &actions, &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  g_free(shown);
  g_free(valid_body);
  g_free(valid_title);
}

void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingNote> note(static_cast<PendingNote*>(data));
  auto* bus = G_DBUS_CONNECTION(source);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(bus, result, &error);
  bool markup = false;
  if (reply) {
    GVariantIter* caps = nullptr;
    const char* cap = nullptr;
    g_variant_get(reply, "(as)", &caps);
    while (g_variant_iter_next(caps, "&s", &cap))
      if (std::string_view(cap) == "body-markup") markup = true;
    g_variant_iter_free(caps);
    g_variant_unref(reply);
    std::lock_guard lock(g_caps_mu);
    g_body_markup = markup;
  }
  // Without an answer the body goes as plain text, which every server shows
  // as it is; the next notification asks again.
  g_clear_error(&error);
  notify_now(bus, note->title, note->body, markup);
}

}  // namespace

void send_notification(const std::string& title, const std::string& body) {
  GDBusConnection* bus = session_bus();
  if (!bus) return;
  std::optional<bool> markup;
  {
    std::lock_guard lock(g_caps_mu);
    markup = g_body_markup;
  }
  if (markup) {
    notify_now(bus, title, body, *markup);
  } else {
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_capabilities, new PendingNote{title, body});
  }
  g_object_unref(bus);
}

void forget_notification_capabilities() {
  std::lock_guard lock(g_caps_mu);
  g_body_markup.reset();
}

}  // namespace sorvane::app::shell
