// The shell's module operations that the pages may call (each passed the
// permission check first): event subscription, the opener, the save dialog,
// the clipboard, the updater and restart. Every other granted operation
// answers as an unknown command.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "file_manager.h"
#include "shell_impl.h"
#include "updater.h"

namespace sorvane::app::shell {

namespace {

std::string not_found(const std::string& command) { return "Command " + command + " not found"; }

// A missing key and a value of another type both give nothing, so callers need one check. A number
// written as 3.0 is a float to the JSON library and is refused.
std::optional<int64_t> integer_arg(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

// An empty string counts as present; callers that care test for it themselves.
std::optional<std::string> string_arg(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The desktop's Pictures folder when it has one, else the home folder.
std::string default_save_folder() {
  // GLib owns the returned text and gives null when no such folder is configured. A configured
  // folder may have been deleted, hence the directory test.
  const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  if (pictures && g_file_test(pictures, G_FILE_TEST_IS_DIR)) return pictures;
  return g_get_home_dir();
}

// Keeps what the answer needs after save_dialog has returned. save_dialog allocates it,
// on_save_response deletes it, and `impl` is only borrowed.
struct SaveDialog {
  GtkShell::Impl* impl;
  ReplyFn reply;
};

// Runs when the user answers the dialog. Both branches reply to the page, then the dialog and its
// state are released; anything but an accept leaves the earlier save_choice untouched.
void on_save_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* s = static_cast<SaveDialog*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    // The name is a fresh allocation to be freed here, and null when the choice has no local path;
    // a std::string must not be built from null.
    char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    std::string path = file ? file : "";
    g_free(file);
    {
      // The choice is recorded before the page hears of it, and the lock is released before the
      // reply runs.
      std::lock_guard lock(s->impl->save_mu);
      s->impl->save_choice = path;
    }
    // The path is raw bytes; the page gets text.
    char* valid = g_utf8_make_valid(path.c_str(), static_cast<gssize>(path.size()));
    // dump() throws on invalid UTF-8, so it gets the repaired copy, while save_choice keeps the
    // original bytes. The page receives a quoted JSON string.
    s->reply(CommandReply::value(nlohmann::json(std::string(valid)).dump()));
    g_free(valid);
  } else {
    s->reply(CommandReply::empty());
  }
  g_object_unref(dialog);
  delete s;
}

// Shows the dialog and returns at once; the reply travels with the pending state to
// on_save_response.
void save_dialog(GtkShell::Impl* impl, const std::string& label, const nlohmann::json& args, ReplyFn reply) {
  // A call without options gets an empty object, so the lookups below fall back to their defaults.
  nlohmann::json options = args.value("options", nlohmann::json::object());
  ShellWindow* parent = impl->find(label);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options.value("title", std::string("Save")).c_str(), parent ? parent->window : nullptr,
      GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  auto name = string_arg(options, "defaultPath");
  // "/home/me/a.png" is used as a full path; "a.png" becomes the suggested name in the default
  // folder. The emptiness test must come before front().
  if (name && !name->empty() && name->front() == '/') {
    gtk_file_chooser_set_filename(chooser, name->c_str());
  } else {
    // A picture is saved where pictures go, not in whatever folder the app
    // happened to be started from.
    gtk_file_chooser_set_current_folder(chooser, default_save_folder().c_str());
    if (name) gtk_file_chooser_set_current_name(chooser, name->c_str());
  }
  if (auto filters = options.find("filters"); filters != options.end() && filters->is_array()) {
    for (const auto& f : *filters) {
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.value("name", std::string()).c_str());
      for (const auto& ext : f.value("extensions", nlohmann::json::array()))
        if (ext.is_string()) {
          // The page sends bare extensions: "png" becomes the pattern "*.png".
          std::string pattern = "*." + ext.get<std::string>();
          gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
      // The chooser takes over the new filter's floating reference, so it is not released here.
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }
  auto* pending = new SaveDialog{impl, std::move(reply)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Decodes the page's byte list and puts the picture on the clipboard; an empty result means
// success. The loader recognises the format from the content itself.
ShellError write_image(const nlohmann::json& args) {
  auto it = args.find("image");
  if (it == args.end() || !it->is_array()) return "image: expected the PNG bytes as a list of numbers";
  std::string bytes;
  bytes.reserve(it->size());
  for (const auto& b : *it) {
    // The type is tested before the value is read. 255 passes, while 256, -1 and 1.5 are refused.
    if (!b.is_number_unsigned() || b.get<uint64_t>() > 255) return "image: expected bytes (0 to 255)";
    bytes.push_back(static_cast<char>(b.get<uint64_t>()));
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  // Closing tells the loader that the data has ended, so a truncated picture shows up there. A
  // failed write skips this close, so `error` is filled at most once.
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error) &&
            gdk_pixbuf_loader_close(loader, &error);
  ShellError result;
  if (ok) {
    // The pixbuf belongs to the loader; the clipboard takes its own reference, so the loader can
    // be released below.
    GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pb) {
      gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), pb);
    } else {
      result = "not an image";
    }
  } else {
    result = error ? std::string(error->message) : "not an image";
    // The loader must be closed before its last reference goes. No error slot is passed, so the
    // first message stands.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_clear_error(&error);
  g_object_unref(loader);
  return result;
}

// Starts this program again in place of the running one, with the same
// arguments; returns only when that fails.
std::string restart_process() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string raw = ss.str();
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < raw.size()) {
    // Each argument ends in a zero byte: "app\0--x\0" gives "app" from 0 to 3 and "--x" from 4 to
    // 7, then start is 8 and the loop ends. Empty arguments are kept.
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    parts.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty()) return "cannot read this program's arguments";
  std::vector<char*> argv;
  // These pointers lead into `parts`, which must stay unchanged until execv; the null added after
  // them marks the end of the list.
  for (auto& p : parts) argv.push_back(p.data());
  argv.push_back(nullptr);
  // Names the running executable itself, so neither the working directory nor the text of the
  // first argument matters.
  execv("/proc/self/exe", argv.data());
  return std::string("cannot restart: ") + std::strerror(errno);
}

}  // namespace

// Compares the command name branch by branch. A branch either replies before it returns or hands
// `reply` on, as the save dialog, the file manager and the updater do, and then must not reply
// itself.
void GtkShell::Impl::run_module_command(const std::string& label, const std::string& command,
                                        const nlohmann::json& args,
                                        const std::vector<context::CommandGrant>& grants, ReplyFn reply) {
  if (command == "plugin:event|listen") {
    auto event = string_arg(args, "event");
    auto handler = integer_arg(args, "handler");
    if (!event || !handler) return reply(CommandReply::error("listen: expected event and handler"));
    // One counter serves all windows, so an id is not repeated between them. The page gets this id
    // for unlisten, while `handler` stays its own callback id.
    int64_t id = next_listener++;
    listeners[label][*event].push_back({id, *handler});
    return reply(CommandReply::value(std::to_string(id)));
  }
  if (command == "plugin:event|unlisten") {
    auto event = string_arg(args, "event");
    auto id = integer_arg(args, "eventId");
    if (!event || !id) return reply(CommandReply::error("unlisten: expected event and eventId"));
    // The lookup uses the caller's label, so a page can drop only its own window's listeners. With
    // ids 1 and 3, removing 1 leaves 3; an unknown id still gets an empty reply.
    auto& list = listeners[label][*event];
    std::erase_if(list, [&](const Listener& l) { return l.id == *id; });
    return reply(CommandReply::empty());
  }
  if (command == "plugin:opener|open_url") {
    auto url = string_arg(args, "url");
    if (!url) return reply(CommandReply::error("open_url: expected url"));
    // The check comes before the launch, so a refused address does not reach the desktop.
    if (auto refused = context::check_opener_url(ctx.permissions, grants, *url))
      return reply(CommandReply::error(*refused));
    GError* error = nullptr;
    bool ok = g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error);
    // The message is copied before g_clear_error frees the text it comes from.
    std::string message = ok ? "" : (error ? error->message : "no handler for " + *url);
    g_clear_error(&error);
    return reply(ok ? CommandReply::empty() : CommandReply::error(message));
  }
  if (command == "plugin:opener|reveal_item_in_dir") {
    std::optional<std::string> path;
    // Only the first entry of `paths` is used; without a string there, a single `path` is accepted
    // instead.
    if (auto paths = args.find("paths"); paths != args.end() && paths->is_array() && !paths->empty() &&
                                         paths->front().is_string())
      path = paths->front().get<std::string>();
    if (!path) path = string_arg(args, "path");
    if (!path) return reply(CommandReply::error("reveal_item_in_dir: expected paths"));
    // The callback holds its own copy of `reply`, so it stays valid after this function has
    // returned.
    reveal_in_file_manager(*path, [reply](ShellError e) {
      reply(e ? CommandReply::error(*e) : CommandReply::empty());
    });
    return;
  }
  if (command == "plugin:dialog|save") return save_dialog(this, label, args, std::move(reply));
  if (command == "plugin:clipboard-manager|write_image") {
    auto e = write_image(args);
    return reply(e ? CommandReply::error(*e) : CommandReply::empty());
  }
  if (command == "plugin:process|restart") {
    // The program started in place makes a picture of its own.
    tray.remove_picture();
    // A successful exec runs no destructors, so the tray's folder has to be gone before this call.
    // The reply is reached only when the exec failed.
    return reply(CommandReply::error(restart_process()));
  }
  if (command == "plugin:updater|check" || command == "plugin:updater|download_and_install")
    return run_updater_command(this, label, command, args, std::move(reply));
  reply(CommandReply::error(not_found(command)));
}

}  // namespace sorvane::app::shell
