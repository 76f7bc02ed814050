#include "undo/restore.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "base/percent_encode.h"
#include "fixture.h"

namespace sorvane::app::undo {
namespace {

using sorvane::testing::TempDir;
namespace stdfs = std::filesystem;

class RestoreTest : public ::testing::Test {
 protected:
  // A freedesktop.org Trash entry for `name` whose original was `original`.
  state::Trashed trashed(const std::string& name, const std::string& original) {
    dir.write("Trash/files/" + name, "data of " + name);
    dir.write("Trash/info/" + name + ".trashinfo",
              "[Trash Info]\nPath=" + percent_encode_path(original) + "\nDeletionDate=2026-01-01T00:00:00\n");
    return {original, dir / ("Trash/files/" + name)};
  }
  static state::ActionItem item(std::string id, std::string outcome, std::uint64_t freed,
                                std::vector<state::Trashed> entries) {
    state::ActionItem i;
    i.id = std::move(id);
    i.outcome = std::move(outcome);
    i.freed_bytes = freed;
    i.trashed = std::move(entries);
    return i;
  }
  bool info_exists(const std::string& name) { return stdfs::exists(dir / ("Trash/info/" + name + ".trashinfo")); }

  TempDir dir;
};

TEST_F(RestoreTest, BothEntriesBackCreditSharesAndDropTheirDescriptions) {
  for (const std::uint64_t freed : {10u, 11u}) {
    SCOPED_TRACE(freed);
    const std::string a = dir / "p/a", b = dir / "p/b";
    const auto report = restore_from_trash({item("i", "done", freed, {trashed("a", a), trashed("b", b)})});
    EXPECT_EQ(report, (UndoReport{2, {"i"}, 10, {}}));
    EXPECT_EQ(sorvane::testing::read_file(a), "data of a");
    EXPECT_EQ(sorvane::testing::read_file(b), "data of b");
    EXPECT_FALSE(info_exists("a") || info_exists("b"));
    sorvane::testing::remove_tree(dir / "p");
  }
}

TEST_F(RestoreTest, EachEntryCheckedInOrder) {
  const std::string busy = dir.write("p/busy", "new work");
  dir.write("elsewhere/info/loose.trashinfo", "keep");
  const std::string loose = dir.write("elsewhere/loose", "loose");
  const auto report = restore_from_trash({
      item("occupied", "done", 20, {trashed("o1", busy), trashed("o2", dir / "p/o2")}),
      item("failed", "failed", 0, {trashed("f", dir / "p/f")}),
      item("unknown", "done", 8, {{dir / "p/u", std::nullopt}}),
      item("emptied", "done", 8, {{dir / "p/e", dir / "Trash/files/gone"}}),
      item("name taken again", "done", 5, {{dir / "p/t", trashed("t", dir / "p/someone else").location}}),
      item("other layout", "done", 3, {{dir / "deep/new/folder/loose", loose}}),
  });
  EXPECT_EQ(report.restored, 2u);
  EXPECT_EQ(report.restored_ids, (std::vector<std::string>{"other layout"}));
  EXPECT_EQ(report.restored_bytes, 10u + 3u);
  EXPECT_EQ(report.problems,
            (std::vector<std::string>{busy + ": something new is already at that path; it was left as is",
                                      dir / "p/u" + ": its place in the Trash is unknown",
                                      dir / "p/e" + ": it is no longer in the Trash (the Trash was emptied?)",
                                      dir / "p/t" + ": its place in the Trash now holds something else; it was left as is"}));
  EXPECT_TRUE(stdfs::exists(dir / "Trash/files/t") && !stdfs::exists(dir / "p/t") && info_exists("t"));
  EXPECT_EQ(sorvane::testing::read_file(busy), "new work");
  EXPECT_TRUE(stdfs::exists(dir / "Trash/files/o1") && info_exists("o1"));
  EXPECT_FALSE(stdfs::exists(dir / "Trash/files/o2") || info_exists("o2"));
  EXPECT_TRUE(stdfs::exists(dir / "Trash/files/f") && !stdfs::exists(dir / "p/f"));  // a failed item is not touched
  // The parent folders were made again; a folder not named "files" has no description to drop.
  EXPECT_EQ(sorvane::testing::read_file(dir / "deep/new/folder/loose"), "loose");
  EXPECT_EQ(sorvane::testing::read_file(dir / "elsewhere/info/loose.trashinfo"), "keep");
}

TEST_F(RestoreTest, RaceAndCrossDeviceThroughTheRenameSeam) {
  // Something lands at the original path between the check and the move:
  // the move must not replace it.
  const std::string original = dir / "p/raced";
  const auto racing = [&](const std::string& from, const std::string& to) {
    dir.write("p/raced", "arrived late");
    return rename_back(from, to);
  };
  auto report = restore_from_trash({item("r", "done", 4, {trashed("raced", original)})}, racing);
  EXPECT_EQ(report, (UndoReport{0, {}, 0, {original + ": something new is already at that path; it was left as is"}}));
  EXPECT_EQ(sorvane::testing::read_file(original), "arrived late");
  EXPECT_TRUE(stdfs::exists(dir / "Trash/files/raced") && info_exists("raced"));

  const auto cross_device = [](const std::string&, const std::string&) { return EXDEV; };
  report = restore_from_trash({item("x", "done", 4, {trashed("x", dir / "q/x")})}, cross_device);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0], dir / "q/x" + ": could not move it back: Invalid cross-device link (os error 18)");
  EXPECT_TRUE(info_exists("x"));
}

TEST_F(RestoreTest, ParentThatCannotBeMade) {
  dir.write("p/file", "x");
  const auto report = restore_from_trash({item("i", "done", 1, {trashed("n", dir / "p/file/n")})});
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_TRUE(report.problems[0].starts_with(dir / "p/file/n" + ": could not recreate its folder: ")) << report.problems[0];
  EXPECT_TRUE(info_exists("n"));
}

TEST(TrashedEntries, KnownPlacesOfDoneItemsOnly) {
  state::ActionItem done, failed;
  done.outcome = "done";
  done.trashed = {{"/a", "/t/a"}, {"/b", std::nullopt}};
  failed.outcome = "failed";
  failed.trashed = {{"/c", "/t/c"}};
  const std::vector<state::ActionItem> items = {done, failed};
  const auto entries = trashed_entries(items);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]->original, "/a");
}

}  // namespace
}  // namespace sorvane::app::undo
