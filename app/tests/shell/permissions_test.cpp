/*
 * Checks the built permission table in two ways: its contents, and the decisions made from it.
 * check_command yields a kind, a refusal text and the grants that matched; check_opener_url then
 * takes those grants to judge a single URL. The last test covers the glob matching by itself, on
 * patterns like those in window lists and URL scopes.
 */
#include "context/permissions.h"

#include <gtest/gtest.h>

namespace sorvane::app::context {
namespace {

TEST(Permissions, GrantsPerModule) {
  PermissionTable t = build_permission_table();
  std::map<std::string, int> per_module;
  for (const auto& [id, grants] : t.allowed) {
    ASSERT_EQ(id.rfind("plugin:", 0), 0u) << id;
    // The assertion above guarantees the seven-character prefix that is skipped here. In
    // "plugin:opener|open_url" the bar is at index 13, so the length is 13 - 7 = 6 and the key is
    // "opener".
    per_module[id.substr(7, id.find('|') - 7)]++;
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].origin, Origin::local);
    EXPECT_EQ(grants[0].window_patterns, (std::vector<std::string>{"main", "popover"}));
    EXPECT_TRUE(grants[0].webview_patterns.empty());
    EXPECT_FALSE(grants[0].scope_ref);
  }
  std::map<std::string, int> expected = {
      {"app", 8},    {"clipboard-manager", 1}, {"dialog", 1},  {"event", 4},     {"image", 5},
      {"menu", 22},  {"notification", 17},     {"opener", 2},  {"path", 8},      {"process", 1},
      {"resources", 1}, {"tray", 12},          {"updater", 4}, {"webview", 4},   {"window", 29},
  };
  EXPECT_EQ(per_module, expected);
  // The sum of the fifteen module counts above, so adding or removing a grant means changing both
  // numbers.
  EXPECT_EQ(t.allowed.size(), 119u);
  EXPECT_TRUE(t.denied.empty());
  EXPECT_TRUE(t.command_scopes.empty());
  ASSERT_EQ(t.module_scopes.size(), 1u);
  EXPECT_FALSE(t.check_app_commands);
}

TEST(Permissions, Checks) {
  PermissionTable t = build_permission_table();
  using K = CheckOutcome::Kind;
  // `refusal` is empty unless the kind is refused. Commands without the plugin prefix come out as
  // application, even from a window that no grant names, while a plugin command needs a granted
  // command, a listed window and a local origin.
  struct Case {
    const char* command;
    const char* window;
    Origin origin;
    K kind;
    const char* refusal;
  } cases[] = {
      {"plugin:opener|open_path", "main", Origin::local, K::refused,
       "Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:opener|open_path", "popover", Origin::local, K::refused,
       "Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:process|exit", "main", Origin::local, K::refused, "Command plugin:process|exit not allowed by ACL"},
      {"plugin:process|restart", "main", Origin::local, K::allowed, ""},
      {"plugin:opener|reveal_item_in_dir", "popover", Origin::local, K::allowed, ""},
      {"plugin:event|listen", "other", Origin::local, K::refused, "Command plugin:event|listen not allowed by ACL"},
      {"plugin:event|listen", "main", Origin::remote, K::refused, "Command plugin:event|listen not allowed by ACL"},
      {"bootstrap", "other", Origin::local, K::application, ""},
      {"scan", "popover", Origin::local, K::application, ""},
  };
  for (const auto& c : cases) {
    auto out = check_command(t, c.command, c.window, c.window, c.origin);
    EXPECT_EQ(out.kind, c.kind) << c.command << " from " << c.window;
    EXPECT_EQ(out.refusal, c.refusal) << c.command;
  }
}

TEST(Permissions, OpenerUrlScope) {
  PermissionTable t = build_permission_table();
  auto grants = check_command(t, "plugin:opener|open_url", "main", "main", Origin::local).grants;
  for (const char* ok : {"https://github.com/o/r/pull/7", "http://example.com", "mailto:a@b.c?subject=x",
                         "tel:+123"})
    EXPECT_FALSE(check_opener_url(t, grants, ok)) << ok;
  struct Refused {
    const char* url;
  } refused[] = {{"file:///etc/passwd"}, {"javascript:alert(1)"}, {"ftp://x"}, {"HTTPS://x"}, {"https:x"}};
  for (const auto& r : refused)
    EXPECT_EQ(check_opener_url(t, grants, r.url), std::optional<std::string>(std::string("Not allowed to open url ") + r.url));
}

TEST(Permissions, GlobMatching) {
  EXPECT_TRUE(glob_match("https://*", "https://a/b/c"));
  EXPECT_TRUE(glob_match("main", "main"));
  // A pattern has to cover the whole text, not just a prefix of it.
  EXPECT_FALSE(glob_match("main", "main2"));
  EXPECT_TRUE(glob_match("a*b*c", "a-x-b-y-c"));
  EXPECT_FALSE(glob_match("a*b*c", "a-x-c"));
  // A star also matches an empty run, whereas the question mark below stands for the one letter
  // "a".
  EXPECT_TRUE(glob_match("*", ""));
  EXPECT_TRUE(glob_match("m?in", "main"));
}

}  // namespace
}  // namespace sorvane::app::context
