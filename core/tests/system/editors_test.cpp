/*
 * Builds small home folders and checks which cache folders the VS Code, Cursor and JetBrains scans
 * report, in what order and with what cleanup. The environment is passed in as a map, so the XDG
 * variables of the machine running the tests have no effect. Folders reached through a symbolic
 * link must stay unreported, since their contents belong to some other place.
 */
#include "sorvane/system/editors.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace sorvane::system::editors {
namespace {

using sorvane::testing::TempDir;

// Collects the display names in the order found, so one comparison checks both which findings
// exist and how they are ordered. A finding without a name gives an empty string and not an
// exception.
std::vector<std::string> names(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings) out.push_back(f.details.value("name", ""));
  return out;
}

TEST(Electron, ReportsTheKnownCacheFoldersInOrder) {
  TempDir t;
  t.write_sized("home/.config/Code/Service Worker/CacheStorage/x", 5000);
  t.write_sized("home/.config/Code/Cache/data_1", 5000);
  t.write_sized("home/.config/Code/User/settings.json", 5000);
  t.write_sized("elsewhere/real/data", 5000);
  // CachedData is a folder the Cursor scan does report below, so the link is the sole reason it is
  // missing for Code.
  t.symlink(t / "elsewhere/real", "home/.config/Code/CachedData");
  t.write_sized("home/.config/Cursor/CachedExtensionVSIXs/ext.vsix", 5000);
  t.write_sized("home/.config/Cursor/CachedData/abc/x", 5000);

  const auto env = SystemEnv::from_vars({});
  const auto code = vscode(env, t / "home");
  // The files were written in the opposite order, so the result does not follow creation order.
  // User/settings.json holds the user's own data and must never show up here.
  ASSERT_EQ(names(code), (std::vector<std::string>{"VS Code Cache", "VS Code Service Worker/CacheStorage"}));
  EXPECT_EQ(code[0].id, "vscode-cache:" + t / "home/.config/Code/Cache");
  EXPECT_EQ(code[0].kind, "vscode-cache");
  EXPECT_EQ(code[0].tier, Tier::Regenerable);
  EXPECT_EQ(code[0].category, Category::Editors);
  EXPECT_EQ(code[0].reason, "editor cache, rebuilt automatically (quit the editor before cleaning)");
  // Only the inner CacheStorage folder goes to the trash, not the Service Worker folder around it.
  EXPECT_EQ(code[1].cleanup, Cleanup::trash({t / "home/.config/Code/Service Worker/CacheStorage"}));

  const auto cur = cursor(env, t / "home");
  EXPECT_EQ(names(cur), (std::vector<std::string>{"Cursor CachedData", "Cursor CachedExtensionVSIXs"}));
  EXPECT_EQ(cur[0].kind, "cursor-cache");
}

TEST(Electron, ConfigFolderFromXdgOrHome) {
  TempDir t;
  t.write_sized("home/.config/Code/Cache/a", 5000);
  t.write_sized("xdg/Code/Cache/a", 5000);
  t.write_sized("linkhome/real/Cache/a", 5000);
  t.symlink(t / "linkhome/real", "linkhome/.config/Code");
  auto paths = [&](EnvMap vars, const std::string& home) {
    std::vector<std::string> out;
    for (const auto& f : vscode(SystemEnv::from_vars(std::move(vars)), home)) out.push_back(f.path);
    return out;
  };
  // A relative XDG_CONFIG_HOME counts as unset, so the scan falls back to .config under home.
  EXPECT_EQ(paths({{"XDG_CONFIG_HOME", "xdg"}}, t / "home"), std::vector<std::string>{t / "home/.config/Code/Cache"});
  EXPECT_EQ(paths({{"XDG_CONFIG_HOME", t / "xdg"}}, t / "home"), std::vector<std::string>{t / "xdg/Code/Cache"});
  // An absolute value is taken even when the folder does not exist. There is no fallback then,
  // although home has a cache that would match.
  EXPECT_TRUE(paths({{"XDG_CONFIG_HOME", t / "none"}}, t / "home").empty());
  EXPECT_TRUE(paths({}, t / "linkhome").empty());  // a linked Code folder is not followed
}

TEST(Jetbrains, OneFindingPerProductFolder) {
  TempDir t;
  t.write_sized("home/.cache/JetBrains/IntelliJIdea2024.1/index/a", 5000);
  t.write_sized("home/.cache/JetBrains/PyCharm2023.3/caches/b", 5000);
  t.write_sized("home/.cache/JetBrains/loose-file", 5000);
  t.write_sized("xdg/JetBrains/GoLand2024.2/x", 5000);

  auto findings = jetbrains(SystemEnv::from_vars({}), t / "home");
  // Each folder directly under JetBrains is one product and version; loose-file is not a folder,
  // so it is passed over.
  ASSERT_EQ(names(findings), (std::vector<std::string>{"JetBrains IntelliJIdea2024.1", "JetBrains PyCharm2023.3"}));
  EXPECT_EQ(findings[0].details["product"], "IntelliJIdea2024.1");
  EXPECT_EQ(findings[0].kind, "jetbrains-cache");
  EXPECT_EQ(findings[0].reason, "IDE caches and indexes, rebuilt on next launch");
  EXPECT_EQ(findings[0].cleanup, Cleanup::trash({t / "home/.cache/JetBrains/IntelliJIdea2024.1"}));

  findings = jetbrains(SystemEnv::from_vars({{"XDG_CACHE_HOME", t / "xdg"}}), t / "home");
  // XDG_CACHE_HOME replaces home/.cache and is not searched in addition to it, so the two products
  // under home are gone.
  EXPECT_EQ(names(findings), std::vector<std::string>{"JetBrains GoLand2024.2"});
}

}  // namespace
}  // namespace sorvane::system::editors
