/*
 * Checks what app_setup leaves behind in a fixture app: state read from the data folder, a tray,
 * three started threads and private file modes. Setup reports failure as a returned message, and
 * without a data folder it stops before state or threads exist. A missing tray is only noted and
 * the app still runs. start_refusal is tested on its own, against folders owned by another user,
 * and the tray tests send row ids to the handler after a successful setup.
 */
#include "startup/setup.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "../commands/app_fixture.h"
#include "crash_log.h"
#include "data_folder.h"
#include "fixture.h"
#include "startup/tray_menu.h"

namespace sorvane::app::startup {
namespace {

using nlohmann::json;
using testing::AppFixture;

TEST(Setup, BuildsTheStateTrayAndThreadsInOrder) {
  AppFixture f;
  // Three entries come down to one root: the tilde becomes the fixture's home, the trailing slash
  // goes, the then equal second entry is dropped, and so is the blank one.
  f.dir.write("data/dev.sorvane.app/settings.json", R"({"roots":["~/code/","~/code"," "]})");
  ASSERT_EQ(app_setup(f.app), std::nullopt);
  ASSERT_TRUE(f.app.state);
  EXPECT_EQ(f.app.state->data_dir, f.data_dir);
  EXPECT_EQ(f.app.state->home, f.dir.path() + "/home");
  EXPECT_EQ(f.app.state->settings.roots, std::vector<std::string>{f.dir.path() + "/home/code"});
  EXPECT_FALSE(f.app.state->example_data.load());
  // The lookup, then the two loops, named for their crash-log entries.
  EXPECT_EQ(f.threads(), (std::vector<std::string>{"", "sorvane-scheduler", "sorvane-disk-monitor"}));

  auto tray = f.shell.tray();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->id, "main");
  // Four bytes for each pixel of a 32 by 32 icon, 4096 in all.
  EXPECT_EQ(tray->icon_rgba.size(), 32u * 32u * 4u);
  std::vector<std::string> rows;
  for (const auto& item : tray->menu) rows.push_back(item.is_separator() ? "---" : item.id + " " + item.text);
  EXPECT_EQ(rows, (std::vector<std::string>{"status Disk status…", "open Open sorvane", "scan Scan now", "---",
                                            "feedback Send Feedback…", "---", "quit Quit sorvane"}));
  EXPECT_EQ(f.shell.tray_title(), "");  // set only by the first refresh
}

// The marker is a folder; its presence alone turns the flag on, with nothing inside it and no
// settings file.
TEST(Setup, ExampleDataFromTheMarker) {
  AppFixture f;
  f.dir.mkdir("data/dev.sorvane.app/example-data");
  ASSERT_EQ(app_setup(f.app), std::nullopt);
  EXPECT_TRUE(f.app.state->example_data.load());
}

TEST(Setup, WithoutATrayTheAppRunsAndTheCrashLogHasANote) {
  AppFixture f;
  set_crash_log_path(f.data_dir + "/logs/crash.log");
  const std::string log_path = *crash_log_path();  // another test may have set it first
  f.shell.fail_tray("no app-indicator library");
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(app_setup(f.app), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "sorvane: no menu bar icon: no app-indicator library\n");
  EXPECT_FALSE(f.shell.has_tray());
  // The same three threads start as with a tray, so a failed icon doesn't cut setup short.
  EXPECT_EQ(f.threads().size(), 3u);
  std::string log = sorvane::testing::read_file(log_path);
  EXPECT_NE(log.find(" note: no menu bar icon: no app-indicator library\n"), std::string::npos) << log;
  EXPECT_EQ(f.call("example_data"), "false");  // commands work
}

TEST(Setup, NoDataFolderIsAnError) {
  AppFixture f;
  sorvane::testing::ScopedEnv home("HOME", ""), data("XDG_DATA_HOME", "relative/data");
  // A user the password database gives no home, whoever runs the test.
  const PasswordHomeLookup real = set_password_home_lookup([] { return std::optional<std::string>(); });
  EXPECT_EQ(app_setup(f.app), std::string(kNoDataFolder));
  EXPECT_FALSE(f.app.state);
  // Nothing may be spawned on this path, since there is no state for a thread to work on.
  EXPECT_TRUE(f.threads().empty());
  set_password_home_lookup(real);
  // The database's home gives a data folder again.
  set_password_home_lookup([] { return std::optional<std::string>(std::string("/pw-home")); });
  // HOME and XDG_DATA_HOME are still overridden here, so the path can only come from the replaced
  // lookup.
  EXPECT_EQ(data_folder(), "/pw-home/.local/share/dev.sorvane.app");
  set_password_home_lookup(real);
}

// A data folder an earlier version made (0755, files 0644) is made its
// user's alone at start, whatever the umask, its logs folder too; a link
// in it, and a file with a second name elsewhere, are not followed.
TEST(Setup, MakesTheDataFolderPrivate) {
  AppFixture f;
  const std::string outside = f.dir.write("outside.txt", "theirs");
  struct Entry {
    std::string rel;
    mode_t before, after;
  };
  // Modes before and after setup. The last row is the target of both links made below: a hard link
  // shares its inode, so a chmod through either name would show up as a changed mode on
  // outside.txt.
  const std::vector<Entry> entries = {
      {"data/dev.sorvane.app", 0755, 0700},
      {"data/dev.sorvane.app/settings.json", 0644, 0600},
      {"data/dev.sorvane.app/actions.jsonl", 0664, 0600},
      {"data/dev.sorvane.app/logs", 0755, 0700},
      {"data/dev.sorvane.app/logs/crash.log", 0644, 0600},
      {"outside.txt", 0644, 0644},
  };
  f.dir.write("data/dev.sorvane.app/settings.json", "{}");
  f.dir.write("data/dev.sorvane.app/actions.jsonl", "");
  f.dir.write("data/dev.sorvane.app/logs/crash.log", "");
  f.dir.symlink(outside, "data/dev.sorvane.app/link.json");
  f.dir.hardlink("outside.txt", "data/dev.sorvane.app/linked.json");
  // chmod sets the mode exactly, while the mode a file is created with is cut down by the umask of
  // whoever runs the test.
  for (const Entry& e : entries) ASSERT_EQ(chmod((f.dir / e.rel).c_str(), e.before), 0) << e.rel;
  // With a mask of 0 nothing is taken off the modes setup asks for, so the private modes must come
  // from setup itself. The mask belongs to the whole process, so it is put back before the ASSERT
  // below can leave the test.
  const mode_t old_mask = ::umask(0);
  const auto result = app_setup(f.app);
  ::umask(old_mask);
  ASSERT_EQ(result, std::nullopt);
  for (const Entry& e : entries) {
    struct stat st {};
    ASSERT_EQ(stat((f.dir / e.rel).c_str(), &st), 0) << e.rel;
    // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, e.after) << e.rel;
  }
}

// Run as root with a user's HOME (sudo -E): the start is refused before
// any file is touched, with a message that names the folder's owner.
TEST(StartRefusal, AnotherUsersDataFolderIsRefusedUntouched) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  sorvane::testing::TempDir t;
  const std::string data = t.mkdir("home/.local/share/dev.sorvane.app");
  t.write("home/.local/share/dev.sorvane.app/settings.json", "{}");
  // Every level below the temporary folder changes hands, so the second half finds home itself
  // owned by the other user once .local is gone.
  for (const char* rel : {"home", "home/.local", "home/.local/share", "home/.local/share/dev.sorvane.app",
                          "home/.local/share/dev.sorvane.app/settings.json"})
    ASSERT_EQ(chown((t / rel).c_str(), 65534, 65534), 0) << rel;
  // With XDG_DATA_HOME unset the data folder is looked for under HOME, in .local/share.
  sorvane::testing::ScopedEnv home("HOME", t / "home"), xdg("XDG_DATA_HOME", std::nullopt);
  const struct passwd* nobody = getpwuid(65534);
  // The account may not exist on the test machine, and then the message gives the number alone.
  // The name is copied at once because getpwuid returns storage that a later call may overwrite.
  const std::string named = nobody ? std::string(nobody->pw_name) + " (uid 65534)" : "uid 65534";
  EXPECT_EQ(start_refusal(), "sorvane: the data folder " + data + " belongs to " + named +
                                 ", not to root (uid 0) who started sorvane-app; it writes nothing into another "
                                 "user's folder, so it does not start. Start it as that user (without sudo), or "
                                 "point HOME or XDG_DATA_HOME elsewhere.\n");

  // Their home without a data folder yet: nothing would be made in it either.
  std::filesystem::remove_all(t / "home/.local");
  // The slash binds tighter than the plus, so the path is joined before it goes into the message.
  // The owner named is now that of the existing home, not of the folder that would be made in it.
  EXPECT_EQ(start_refusal(), "sorvane: " + t / "home" + ", where the data folder " + data + " would be made, belongs to " +
                                 named + ", not to root (uid 0) who started sorvane-app; it writes nothing into "
                                 "another user's folder, so it does not start. Start it as that user (without sudo), "
                                 "or point HOME or XDG_DATA_HOME elsewhere.\n");

  // One's own folder starts.
  ASSERT_EQ(chown((t / "home").c_str(), 0, 0), 0);
  // The test runs as root here, so a home owned by uid 0 counts as its own even though the data
  // folder doesn't exist yet.
  EXPECT_EQ(start_refusal(), std::nullopt);
}

TEST(TrayMenu, EachRowDoesItsPart) {
  AppFixture f;
  ASSERT_EQ(app_setup(f.app), std::nullopt);
  // Setup has already recorded three threads; clearing them leaves the scan row's thread as the
  // only one counted below.
  f.spawned.clear();
  f.shell.window("main").visible = false;
  handle_tray_menu_event(f.app, "open");
  EXPECT_TRUE(f.shell.window("main").visible);
  handle_tray_menu_event(f.app, "status");
  EXPECT_TRUE(f.shell.window("popover").visible);
  // The same row toggles: the first event shows the popover, the second hides it.
  handle_tray_menu_event(f.app, "status");
  EXPECT_FALSE(f.shell.window("popover").visible);
  handle_tray_menu_event(f.app, "scan");
  EXPECT_EQ(f.threads(), std::vector<std::string>{""});
  handle_tray_menu_event(f.app, "feedback");
  ASSERT_EQ(f.shell.opened_urls().size(), 1u);
  // Finding the prefix at position 0, with the search limited to that position, is a starts-with
  // test.
  EXPECT_EQ(f.shell.opened_urls()[0].rfind("mailto:", 0), 0u);
  handle_tray_menu_event(f.app, "other");
  // An id that matches no row must not end the app, so there is no exit code until quit is chosen.
  EXPECT_FALSE(f.shell.exit_code());
  handle_tray_menu_event(f.app, "quit");
  EXPECT_EQ(f.shell.exit_code(), 0);
  std::vector<std::string> events;
  for (auto& e : f.shell.events()) events.push_back(e.target + " " + e.event);
  // Two status events give a single notice: the popover is told when it is shown, not when it is
  // hidden.
  EXPECT_EQ(events, std::vector<std::string>{"popover sorv://popover-shown"});
}

}  // namespace
}  // namespace sorvane::app::startup
