// save_png, save_settings, set_example_data and whats_new through the
// command table.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app_fixture.h"
#include "commands/save_png.h"
#include "commands/whats_new.h"
#include "fixture.h"
#include "state/settings.h"

namespace sorvane::app::commands {
namespace {

using nlohmann::json;
using testing::AppFixture;

// Eight signature bytes and two more; the zero among them shows that writing does not stop at a
// zero byte.
const std::vector<int> kPng = {137, 80, 78, 71, 13, 10, 26, 10, 0, 1};

TEST(SavePng, ChecksInOrderAndWritesOnlyTheDialogsChoice) {
  AppFixture f;
  f.make_state();
  const std::string d = f.dir.mkdir("shots");
  f.dir.mkdir("shots/folder.png");
  struct Case {
    std::string path;
    std::vector<int> data;
    // Whether the path is recorded as picked in the save dialog before the call. It is false in
    // one row only, so the other path refusals come from the path itself.
    bool granted;
    std::string want;
  };
  // The path is judged before the data and the data before the disk. The extension may be in
  // capitals, but the path must be absolute and ".png" alone is no file name. Seven bytes of the
  // signature are one too few.
  const Case cases[] = {
      {d + "/card.PNG", kPng, true, "null"},
      {d + "/card.png.txt", kPng, true, "ERR choose a .png file"},
      {"card.png", kPng, true, "ERR choose a .png file"},
      {d + "/.png", kPng, true, "ERR choose a .png file"},
      {"", kPng, true, "ERR choose a .png file"},
      {d + "/other.png", kPng, false, "ERR choose a .png file"},  // never chosen in the dialog
      {d + "/short.png", {137, 80, 78, 71, 13, 10, 26}, true, "ERR not a PNG image"},
      {d + "/wrong.png", {1, 2, 3, 4, 5, 6, 7, 8}, true, "ERR not a PNG image"},
      {d + "/folder.png", kPng, true, "ERR that's a folder"},
      {d + "/missing/x.png", kPng, true, "ERR could not save: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    // Recorded anew for each row, since a choice is used up by the save it allows.
    if (c.granted) f.shell.record_save_dialog_choice(c.path);
    EXPECT_EQ(f.call("save_png", {{"path", c.path}, {"data", c.data}}), c.want) << c.path;
  }
  // The length is given because the literal holds a zero byte; without it the string would end
  // after eight bytes.
  EXPECT_EQ(sorvane::testing::read_file(d + "/card.PNG"), std::string("\x89PNG\r\n\x1a\n\0\1", 10));
  // A choice serves once.
  EXPECT_EQ(f.call("save_png", {{"path", d + "/card.PNG"}, {"data", kPng}}), "ERR choose a .png file");
  // ".." is no file name, while a slash after the name is overlooked.
  EXPECT_FALSE(is_png_path("/a/.."));
  EXPECT_TRUE(is_png_path("/a/b.png/"));
}

TEST(SaveSettings, StoresNormalisedAndReportsAFailedWriteBare) {
  AppFixture f;
  f.make_state();
  json given = json::parse(state::settings_compact(state::default_settings()));
  // Three spellings end as one root: blanks and the last slash are trimmed, "~" becomes the home
  // folder, the repeat is dropped and so is the empty entry.
  given["roots"] = {"~/code", " ~/code/ ", ""};
  json saved = json::parse(f.call("save_settings", {{"settings", given}}));
  EXPECT_EQ(saved["roots"], json::array({f.dir.path() + "/home/code"}));
  EXPECT_EQ(json::parse(sorvane::testing::read_file(f.data_dir + "/settings.json"))["roots"], saved["roots"]);
  EXPECT_TRUE(f.threads().empty());  // cliPath unchanged: no lookup

  given["cliPath"] = "/opt/sorvane";
  // rfind with position 0 can match only at the start, so this reads as "does not begin with ERR".
  EXPECT_NE(f.call("save_settings", {{"settings", given}}).rfind("ERR", 0), 0u);
  // The thread has an empty name and is recorded without being run, so the save answered without
  // waiting for the lookup.
  EXPECT_EQ(f.threads(), std::vector<std::string>{""});  // one lookup
  std::vector<std::string> emitted;
  for (auto& e : f.shell.events()) emitted.push_back(e.event);
  EXPECT_EQ(emitted, (std::vector<std::string>{"sorv://settings", "sorv://settings"}));

  // A settings file that cannot be written: the OS text alone, state kept.
  f.dir.mkdir("data/dev.sorvane.app/settings.tmp");
  // The folder made above stands where the temporary file would go, which makes the write fail.
  given["dormantDays"] = 99u;
  EXPECT_EQ(f.call("save_settings", {{"settings", given}}), "ERR Is a directory (os error 21)");
  EXPECT_EQ(f.app.state->settings.dormant_days, 30u);

  given["dormantDays"] = "many";
  // Only the start is compared. The wrong type is caught while reading the arguments, before the
  // blocked write could give its own error.
  EXPECT_EQ(f.call("save_settings", {{"settings", given}}).rfind("ERR invalid args `settings` for command `save_settings`: ", 0), 0u);
}

TEST(SetExampleData, MarkerFlagAndEvent) {
  struct Case {
    const char* env;
    bool marker_before;
    bool on;
    const char* reply;
    bool marker_after;
  };
  // Of the two values tried for the variable, "1" overrides a request to switch off and "true"
  // does not.
  const Case cases[] = {
      {nullptr, false, true, "true", true},
      {nullptr, true, false, "false", false},
      {nullptr, false, false, "false", false},
      {"1", false, false, "true", true},  // the variable keeps it on, and the marker is written
      {"true", true, false, "false", false},
  };
  for (const auto& c : cases) {
    AppFixture f;
    // Set after the fixture, whose constructor clears the same variable, and before the state is
    // built. It is also undone first, so the fixture can then put the outer value back.
    sorvane::testing::ScopedEnv env("SORVANE_EXAMPLE_DATA", c.env ? std::optional<std::string>(c.env) : std::nullopt);
    f.make_state();
    if (c.marker_before) f.dir.write("data/dev.sorvane.app/example-data", "1");
    EXPECT_EQ(f.call("set_example_data", {{"on", c.on}}), c.reply);
    struct stat st {};
    const bool marker = stat((f.data_dir + "/example-data").c_str(), &st) == 0;
    EXPECT_EQ(marker, c.marker_after);
    EXPECT_EQ(f.call("example_data"), c.reply);
    // One event for two calls: setting announces the same text as its reply, and asking announces
    // nothing.
    EXPECT_EQ(f.shell.events(), (std::vector<EmittedEvent>{{"", "sorv://example-data", c.reply}}));
  }
  AppFixture f;
  f.make_state();
  f.dir.mkdir("data/dev.sorvane.app/example-data/keep");  // a folder cannot be removed as a file
  EXPECT_EQ(f.call("set_example_data", {{"on", false}}).rfind("ERR could not save the example data choice: ", 0), 0u);
  // A choice that could not be kept is not announced.
  EXPECT_TRUE(f.shell.events().empty());
}

TEST(WhatsNew, MarkerHistoryAndVersions) {
  struct Case {
    const char* name;
    std::optional<std::string> marker;
    bool history;
    const char* reply;
    std::optional<std::string> marker_after;
  };
  // The running version is 0.1.6. An older marker is reported and left alone until dismissed;
  // "0.1" is older because it is a shorter prefix. "0.10.0" is later, since 10 exceeds 1 as a
  // number, and is replaced by the running version. A blank marker counts as none, and then a past
  // scan decides between "earlier" and a fresh installation.
  const Case cases[] = {
      {"older", "0.1.5", false, "\"0.1.5\"", "0.1.5"},
      {"same, trimmed", "0.1.6\n", false, "null", "0.1.6\n"},
      {"same parts, other words", "0.1.6-rc.1", false, "null", "0.1.6"},
      {"prefix is older", "0.1", false, "\"0.1\"", "0.1"},
      {"later by number", "0.10.0", false, "null", "0.1.6"},
      {"blank with history", " \n", true, "\"earlier\"", " \n"},
      {"none, history", std::nullopt, true, "\"earlier\"", std::nullopt},
      {"fresh installation", std::nullopt, false, "null", "0.1.6"},
  };
  for (const auto& c : cases) {
    AppFixture f;
    f.make_state();
    if (c.marker) f.dir.write("data/dev.sorvane.app/last-seen-version", *c.marker);
    if (c.history) f.dir.write("data/dev.sorvane.app/last-scan.json", "{}");
    EXPECT_EQ(f.call("whats_new"), c.reply) << c.name;
    struct stat st {};
    const std::string path = f.data_dir + "/last-seen-version";
    if (c.marker_after) {
      EXPECT_EQ(sorvane::testing::read_file(path), *c.marker_after) << c.name;
    } else {
      EXPECT_NE(stat(path.c_str(), &st), 0) << c.name;
    }
  }
  AppFixture f;
  f.make_state();
  f.dir.write("data/dev.sorvane.app/last-seen-version", "0.1.5");
  // Without this call the marker 0.1.5 would be reported again.
  EXPECT_EQ(f.call("dismiss_whats_new"), "null");
  EXPECT_EQ(f.call("whats_new"), "null");

  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(version_parts("0.1.6"), (V{0, 1, 6}));
  EXPECT_EQ(version_parts("1.2.3-beta.1"), (V{1, 2, 3}));
  EXPECT_EQ(version_parts("1.2"), (V{1, 2}));
  // A part that is no number becomes 0 and keeps its place: "2b" here, the empty part after a
  // final dot below, and a number too big for 64 bits.
  EXPECT_EQ(version_parts("1.2b.0"), (V{1, 0, 0}));
  EXPECT_EQ(version_parts("1.2."), (V{1, 2, 0}));
  EXPECT_EQ(version_parts("99999999999999999999.1"), (V{0, 1}));
}

}  // namespace
}  // namespace sorvane::app::commands
