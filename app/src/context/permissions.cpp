/*
 * Decides whether a page may run a command and whether the opener may open a URL.
 * build_permission_table() flattens the module lists into a map keyed by the full command text.
 * check_command() looks a call up there and hands back the grants that matched; check_opener_url()
 * takes those grants, gathers the scopes they lead to and tests the URL against them. Nothing here
 * changes a table after it is built, and window labels, webview labels and URLs are all compared
 * by glob_match().
 */
#include "permissions.h"

namespace sorvane::app::context {

namespace {

struct ModuleOps {
  std::string_view module;
  std::vector<std::string_view> operations;
};

// The pages' rights as data. The app module's query of the shell's own
// version is its "shell_version".
const std::vector<ModuleOps>& granted_operations() {
  // Built on the first call and kept for the life of the process. The views point at string
  // literals, so they stay valid as long.
  static const std::vector<ModuleOps> table = {
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
               "supports_multiple_windows", "version", "shell_version"}},
      {"clipboard-manager", {"write_image"}},
      {"dialog", {"save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
                "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
                "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
                "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"notification", {"batch", "cancel", "check_permissions", "create_channel", "delete_channel",
                        "get_active", "get_pending", "is_permission_granted", "list_channels",
                        "notify", "permission_state", "register_action_types",
                        "register_listener", "remove_active", "remove_listener",
                        "request_permission", "show"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                "resolve_directory"}},
      {"process", {"restart"}},
      {"resources", {"close"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                   "webview_size"}},
      {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position",
                  "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
                  "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
                  "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                  "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                  "outer_position", "outer_size", "primary_monitor", "scale_factor",
                  "scene_identifier", "start_dragging", "theme", "title"}},
  };
  return table;
}

constexpr std::string_view kPluginPrefix = "plugin:";

bool any_match(const std::vector<std::string>& patterns, std::string_view text) {
  for (const auto& p : patterns)
    if (glob_match(p, text)) return true;
  return false;
}

bool grant_matches(const CommandGrant& g, std::string_view window, std::string_view webview,
                   Origin origin) {
  // The origin must match whatever the labels are. After that a hit on either the window or the
  // webview label is enough, and an empty pattern list matches nothing.
  if (g.origin != origin) return false;
  return any_match(g.window_patterns, window) || any_match(g.webview_patterns, webview);
}

bool url_pattern_hit(const std::vector<nlohmann::json>& entries, std::string_view url) {
  for (const auto& e : entries) {
    // An entry that is not an object with a string "url" matches nothing, whether it stands in an
    // allow or a deny list.
    if (!e.is_object()) continue;
    auto it = e.find("url");
    if (it != e.end() && it->is_string() && glob_match(it->get<std::string>(), url)) return true;
  }
  return false;
}

}  // namespace

PermissionTable build_permission_table() {
  PermissionTable t;
  CommandGrant grant;
  // Without wildcards these match whole labels only. Origin stays local, and with no webview
  // patterns or scope_ref set, the window label alone decides.
  grant.window_patterns = {"main", "popover"};
  for (const auto& m : granted_operations())
    for (auto op : m.operations)
      t.allowed["plugin:" + std::string(m.module) + "|" + std::string(op)] = {grant};
  Scope opener;
  for (const char* url : {"mailto:*", "tel:*", "http://*", "https://*"})
    opener.allow.push_back(nlohmann::json{{"url", url}});
  t.module_scopes["opener"] = std::move(opener);
  return t;
}

CheckOutcome check_command(const PermissionTable& table, std::string_view command,
                           std::string_view window_label, std::string_view webview_label,
                           Origin origin) {
  CheckOutcome out;
  // substr() clips to the command's length, so a name shorter than the prefix is simply unequal.
  // With check_app_commands set, application commands go through the same lookup as module
  // operations.
  if (command.substr(0, kPluginPrefix.size()) != kPluginPrefix && !table.check_app_commands) {
    out.kind = CheckOutcome::Kind::application;
    return out;
  }
  std::string key(command);
  std::string refusal = "Command " + key + " not allowed by ACL";
  // Denials come first, so they win over any grant. Only the origin is compared here: a denial
  // holds for every window, whatever patterns it carries.
  if (auto d = table.denied.find(key); d != table.denied.end()) {
    for (const auto& g : d->second)
      if (g.origin == origin) {
        out.refusal = refusal;
        return out;
      }
  }
  // Every matching grant is kept, not just the first, because each may name a different scope for
  // check_opener_url() to read.
  if (auto a = table.allowed.find(key); a != table.allowed.end())
    for (const auto& g : a->second)
      if (grant_matches(g, window_label, webview_label, origin)) out.grants.push_back(g);
  // An unknown command and a known one called from the wrong window or origin both end here with
  // the same text.
  if (out.grants.empty()) {
    out.refusal = refusal;
    return out;
  }
  out.kind = CheckOutcome::Kind::allowed;
  return out;
}

std::optional<std::string> check_opener_url(const PermissionTable& table,
                                            const std::vector<CommandGrant>& grants,
                                            std::string_view url) {
  std::vector<nlohmann::json> allow, deny;
  // Scopes named by the grants and the opener's module scope are pooled before any test, so a deny
  // entry from one also overrides an allow entry from the other.
  for (const auto& g : grants) {
    if (!g.scope_ref) continue;
    if (auto s = table.command_scopes.find(*g.scope_ref); s != table.command_scopes.end()) {
      allow.insert(allow.end(), s->second.allow.begin(), s->second.allow.end());
      deny.insert(deny.end(), s->second.deny.begin(), s->second.deny.end());
    }
  }
  if (auto s = table.module_scopes.find("opener"); s != table.module_scopes.end()) {
    allow.insert(allow.end(), s->second.allow.begin(), s->second.allow.end());
    deny.insert(deny.end(), s->second.deny.begin(), s->second.deny.end());
  }
  // An allow hit is required, so with empty lists every URL is refused.
  if (url_pattern_hit(allow, url) && !url_pattern_hit(deny, url)) return std::nullopt;
  return "Not allowed to open url " + std::string(url);
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point for the last "*".
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first takes no text; mark remembers where its run began in case that proves too
      // short.
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and the rest of the pattern is
      // retried. "*b" on "abb": "a" goes to the star, the first "b" matches but text remains, so
      // the star takes that too and the second "b" completes the match.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace sorvane::app::context
