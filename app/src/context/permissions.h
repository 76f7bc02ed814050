#pragma once
// Which shell module operations ("plugin:{module}|{operation}") a page may
// call, from which window, with which scope, and the check made on every
// call. Application commands (names without "plugin:") are never looked up:
// both windows may call all of them.
//
// The table is data, built once at start and never changed: 119 operations
// of 15 modules, each granted to the application's own pages in the windows
// "main" and "popover"; one module scope, the opener's URL allow list.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace sorvane::app::context {

// Where the calling page came from.
enum class Origin {
  local,   // served from the application's asset table
  remote,  // anything else
};

struct CommandGrant {
  Origin origin = Origin::local;                // only local grants exist
  std::vector<std::string> window_patterns;     // globs on the window label
  std::vector<std::string> webview_patterns;    // globs on the webview label
  std::optional<std::string> scope_ref;
};

struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct PermissionTable {
  std::map<std::string, std::vector<CommandGrant>> allowed;
  std::map<std::string, std::vector<CommandGrant>> denied;
  std::map<std::string, Scope> command_scopes;
  std::map<std::string, Scope> module_scopes;
  bool check_app_commands = false;
};

PermissionTable build_permission_table();

struct CheckOutcome {
  enum class Kind { application, allowed, refused } kind = Kind::refused;
  std::vector<CommandGrant> grants;  // the matching grants when allowed
  std::string refusal;               // "Command {id} not allowed by ACL" when refused
};

CheckOutcome check_command(const PermissionTable& table, std::string_view command,
                           std::string_view window_label, std::string_view webview_label,
                           Origin origin);

// The opener's URL scope for a call that passed with `grants`: no value when
// the URL may open, else "Not allowed to open url {url}".
std::optional<std::string> check_opener_url(const PermissionTable& table,
                                            const std::vector<CommandGrant>& grants,
                                            std::string_view url);

// Glob with "*" for any run of characters ("/" included) and "?" for one.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace sorvane::app::context
