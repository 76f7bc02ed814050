/*
 * Runs restore_from_trash on real files in a temporary folder whose Trash subfolder is made the
 * home Trash through XDG_DATA_HOME. The fixture writes an entry under files/ with its description
 * under info/ and records its identity; it can also put the entry back or empty it, as another
 * tool would. Tests wrap those records in action items, run the undo, and compare the report with
 * what is on disk. Later tests swap the rename step to stage failures, or pass the undo's time and
 * collect the marks and moved bytes. Building a record has side effects: trashed() creates the
 * files the undo will look for.
 */
#include "undo/restore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>

#include "base/fs_meta.h"
#include "base/paths.h"
#include "base/percent_encode.h"
#include "fixture.h"
#include "process_watch.h"

namespace sorvane::app::undo {
namespace {

using sorvane::testing::TempDir;
namespace stdfs = std::filesystem;

class RestoreTest : public ::testing::Test {
 protected:
  // A freedesktop.org Trash entry for `name` whose original was `original`,
  // with the identity the program reads right after its move.
  state::Trashed trashed(const std::string& name, const std::string& original) {
    // The file is written before its identity is read, since entry_identity looks at the object on
    // disk.
    const std::string location = dir.write("Trash/files/" + name, "data of " + name);
    dir.write("Trash/info/" + name + ".trashinfo",
              "[Trash Info]\nPath=" + percent_encode_path(original) + "\nDeletionDate=2026-01-01T00:00:00\n");
    return {original, location, fs::entry_identity(location), std::nullopt};
  }
  // Puts an entry back as any Trash tool does: the item, then its description.
  void put_back(const state::Trashed& t) {
    stdfs::create_directories(parent_path(t.original));
    // A rename keeps the inode, so the object at the original path still matches the recorded
    // identity. A copy would not.
    stdfs::rename(*t.location, t.original);
    stdfs::remove(dir / ("Trash/info/" + std::string(file_name(*t.location)) + ".trashinfo"));
  }
  // Empties the Trash of one entry, as Empty Trash does.
  void empty(const state::Trashed& t) {
    sorvane::testing::remove_tree(*t.location);
    stdfs::remove(dir / ("Trash/info/" + std::string(file_name(*t.location)) + ".trashinfo"));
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

  // Must stay declared before data_home, whose initializer calls dir.path(); members are built in
  // declaration order.
  TempDir dir;
  // dir/Trash is the home Trash.
  sorvane::testing::ScopedEnv data_home{"XDG_DATA_HOME", dir.path()};
};

TEST_F(RestoreTest, BothEntriesBackCreditSharesAndDropTheirDescriptions) {
  // Both sizes credit 10 bytes: two entries share the total in whole bytes, so 10 gives 5 + 5, and
  // 11 also gives 5 + 5 with the odd byte dropped.
  for (const std::uint64_t freed : {10u, 11u}) {
    SCOPED_TRACE(freed);
    const std::string a = dir / "p/a", b = dir / "p/b";
    const auto report = restore_from_trash({item("i", "done", freed, {trashed("a", a), trashed("b", b)})});
    EXPECT_EQ(report, (UndoReport{2, {"i"}, 10, {}, 0}));
    EXPECT_EQ(sorvane::testing::read_file(a), "data of a");
    EXPECT_EQ(sorvane::testing::read_file(b), "data of b");
    EXPECT_FALSE(info_exists("a") || info_exists("b"));
    // The second round uses the same original paths, which would count as occupied if the first
    // round's files stayed.
    sorvane::testing::remove_tree(dir / "p");
  }
}

TEST_F(RestoreTest, EachEntryCheckedInOrder) {
  const std::string busy = dir.write("p/busy", "new work");
  // This description names the right original, so the entry can be refused only for where it lies:
  // elsewhere/ has the layout of a Trash but is not one of this user's.
  dir.write("elsewhere/info/loose.trashinfo", "[Trash Info]\nPath=" + percent_encode_path(dir / "deep/loose") + "\n");
  const std::string loose = dir.write("elsewhere/files/loose", "loose");
  const auto report = restore_from_trash({
      item("occupied", "done", 20, {trashed("o1", busy), trashed("o2", dir / "p/o2")}),
      item("failed", "failed", 0, {trashed("f", dir / "p/f")}),
      item("unknown", "done", 8, {{dir / "p/u", std::nullopt}}),
      item("emptied", "done", 8, {{dir / "p/e", dir / "Trash/files/gone"}}),
      // Put back by another tool, or by an undo that stopped before it could mark its record.
      item("already back", "done", 4, {{dir.write("p/back", "back"), dir / "Trash/files/back", fs::entry_identity(dir / "p/back"), std::nullopt}}),
      item("name taken again", "done", 5, {{dir / "p/t", trashed("t", dir / "p/someone else").location}}),
      item("not a Trash", "done", 3, {{dir / "deep/loose", loose}}),
      item("recreated folder", "done", 3, {trashed("n", dir / "deep/new/folder/n")}),
  });
  // The two are o2 and n. "occupied" is missing from the ids although o2 came back, because o1 is
  // still in the Trash.
  EXPECT_EQ(report.restored, 2u);
  EXPECT_EQ(report.restored_ids, (std::vector<std::string>{"already back", "recreated folder"}));
  // o2 brings its half of 20 and n its whole 3. The 4 bytes of "already back" are not added, as
  // this undo did not move that file.
  EXPECT_EQ(report.restored_bytes, 10u + 3u);
  EXPECT_EQ(report.already_back, 1u);
  EXPECT_EQ(sorvane::testing::read_file(dir / "p/back"), "back");
  // Problems come in the order of the items. The failed item adds none, because its entries are
  // passed over without a check.
  EXPECT_EQ(report.problems,
            (std::vector<std::string>{busy + ": something new is already at that path; it was left as is",
                                      dir / "p/u" + ": its place in the Trash is unknown",
                                      dir / "p/e" + ": it is no longer in the Trash (the Trash was emptied?)",
                                      dir / "p/t" + ": its place in the Trash now holds something else; it was left as is",
                                      dir / "deep/loose" + ": its recorded place is not in a Trash of this user; nothing was moved"}));
  // The description of t names "p/someone else" while the record says p/t. The file therefore
  // belongs to a later deletion that took the same name, and both it and its description stay.
  EXPECT_TRUE(stdfs::exists(dir / "Trash/files/t") && !stdfs::exists(dir / "p/t") && info_exists("t"));
  EXPECT_EQ(sorvane::testing::read_file(busy), "new work");
  EXPECT_TRUE(stdfs::exists(dir / "Trash/files/o1") && info_exists("o1"));
  EXPECT_FALSE(stdfs::exists(dir / "Trash/files/o2") || info_exists("o2"));
  EXPECT_TRUE(stdfs::exists(dir / "Trash/files/f") && !stdfs::exists(dir / "p/f"));  // a failed item is not touched
  // The parent folders were made again; a folder that is no Trash gives nothing up.
  EXPECT_EQ(sorvane::testing::read_file(dir / "deep/new/folder/n"), "data of n");
  EXPECT_EQ(sorvane::testing::read_file(loose), "loose");
  EXPECT_FALSE(stdfs::exists(dir / "deep/loose"));
  EXPECT_TRUE(stdfs::exists(dir / "elsewhere/info/loose.trashinfo"));
}

// An edited record may name any file of the user as a Trash entry: only an
// entry in the files/ folder of one of this user's Trash folders, described
// there as coming from that original, ever moves.
TEST_F(RestoreTest, OnlyFromATrashOfThisUserWhoseDescriptionNamesTheOriginal) {
  // Trash folders outside the home carry the numeric user id in their path, either as .Trash-UID
  // or as .Trash/UID.
  const std::string uid = std::to_string(::getuid());
  struct Case {
    const char* name;
    std::string trash;  // below dir
    std::string path_value;
    bool restored;
  };
  // Lies below top/, so the relative Path "proj/x" leads to it when resolved against the folder
  // that holds .Trash-UID. The home Trash takes no relative Path, hence the refusal of that case.
  const std::string original = dir / "top/proj/x";
  const Case cases[] = {
      {"home Trash", "Trash", percent_encode_path(original), true},
      {"lower-case hex", "Trash", "%2f" + percent_encode_path(original).substr(1), true},
      {"the same bytes spelt otherwise", "Trash",
       percent_encode_path(parent_path(original)) + "/%78", true},
      {"top folder Trash, relative Path", "top/.Trash-" + uid, "proj/x", true},
      {"top folder Trash, absolute Path", "top/.Trash-" + uid, percent_encode_path(original), true},
      {"shared top folder Trash", "top/.Trash/" + uid, "proj/x", true},
      {"relative Path in the home Trash", "Trash", "proj/x", false},
      {"another user's Trash", "top/.Trash-" + std::to_string(::getuid() + 1), "proj/x", false},
      {"a folder that only looks like one", "top/notrash", percent_encode_path(original), false},
      {"description names another path", "Trash", percent_encode_path(original + "y"), false},
      {"a broken escape", "Trash", percent_encode_path(original) + "%4", false},
  };
  // The record is the same but for the Trash's place, and it has no identity, so the location and
  // the description alone decide. An entry must be wholly moved or wholly left: the original
  // exists exactly when the Trash file and its description are gone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string location = dir.write(c.trash + "/files/x", "x");
    dir.write(c.trash + "/info/x.trashinfo", "[Trash Info]\nPath=" + c.path_value + "\nDeletionDate=2026-01-01T00:00:00\n");
    const auto report = restore_from_trash({item("i", "done", 1, {{original, location}})});
    EXPECT_EQ(report.restored, c.restored ? 1u : 0u) << (report.problems.empty() ? "" : report.problems[0]);
    EXPECT_EQ(stdfs::exists(original), c.restored);
    EXPECT_EQ(stdfs::exists(location), !c.restored);
    EXPECT_EQ(stdfs::exists(dir / (c.trash + "/info/x.trashinfo")), !c.restored);
    sorvane::testing::remove_tree(dir / c.trash);
    std::error_code ec;
    stdfs::remove(original, ec);
  }

  // A way out of the Trash through "..", a Path outside its group, a link in a Trash's place.
  dir.write("Trash/info/y.trashinfo", "[Trash Info]\nPath=" + percent_encode_path(original) + "\n");
  // Gives the ".." record below a matching name: its last part is y, and Trash/info/y.trashinfo
  // names the wanted original. Yet Trash/files/../../top/proj/y resolves to top/proj/y, outside
  // the Trash, so a check of the file name alone would move a live file.
  dir.write("Trash/files/y", "y");
  dir.write("top/proj/y", "kept");
  // The Path here is the right one but stands under [Other], and the [Trash Info] group is empty.
  // A reader that ignores groups would accept it.
  dir.write("top/.Trash-" + uid + "/info/z.trashinfo", "[Other]\nPath=proj/x\n[Trash Info]\n");
  dir.write("top/.Trash-" + uid + "/files/z", "z");
  dir.mkdir("link");
  dir.write("real/files/w", "w");
  dir.write("real/info/w.trashinfo", "[Trash Info]\nPath=proj/x\n");
  // Apart from the link, this entry is in order: "proj/x" relative to link/ is the original the
  // record gives. Only the symbolic link in the Trash's place makes it refused.
  stdfs::create_directory_symlink(dir / "real", dir / ("link/.Trash-" + uid));
  const auto report = restore_from_trash({item("i", "done", 3,
                                               {{original, dir / "Trash/files/../../top/proj/y"},
                                                {original, dir / ("top/.Trash-" + uid + "/files/z")},
                                                {dir / "link/proj/x", dir / ("link/.Trash-" + uid + "/files/w")}})});
  EXPECT_EQ(report.restored, 0u);
  EXPECT_EQ(report.problems.size(), 3u);
  EXPECT_EQ(sorvane::testing::read_file(dir / "top/proj/y"), "kept");
  EXPECT_FALSE(stdfs::exists(original));
}

TEST_F(RestoreTest, RaceAndCrossDeviceThroughTheRenameSeam) {
  // Something lands at the original path between the check and the move:
  // the move must not replace it.
  const std::string original = dir / "p/raced";
  // The seam runs after the undo has found the original path free, so writing the file here places
  // it exactly between the check and the move. The real rename_back then has to refuse to
  // overwrite it.
  const auto racing = [&](const std::string& from, const std::string& to) {
    dir.write("p/raced", "arrived late");
    return rename_back(from, to);
  };
  auto report = restore_from_trash({item("r", "done", 4, {trashed("raced", original)})}, racing);
  EXPECT_EQ(report, (UndoReport{0, {}, 0, {original + ": something new is already at that path; it was left as is"}, 0}));
  EXPECT_EQ(sorvane::testing::read_file(original), "arrived late");
  // The description may go only after a successful move; without it the entry left in the Trash
  // would have lost its original path.
  EXPECT_TRUE(stdfs::exists(dir / "Trash/files/raced") && info_exists("raced"));

  // The seam reports failure by returning an errno value. EXDEV is 18 on Linux, which gives the
  // "(os error 18)" in the message below.
  const auto cross_device = [](const std::string&, const std::string&) { return EXDEV; };
  report = restore_from_trash({item("x", "done", 4, {trashed("x", dir / "q/x")})}, cross_device);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0], dir / "q/x" + ": could not move it back: Invalid cross-device link (os error 18)");
  EXPECT_TRUE(info_exists("x"));
}

TEST_F(RestoreTest, ParentThatCannotBeMade) {
  // p/file is a regular file, so no folder can be made at that path for n to go into.
  dir.write("p/file", "x");
  const auto report = restore_from_trash({item("i", "done", 1, {trashed("n", dir / "p/file/n")})});
  ASSERT_EQ(report.problems.size(), 1u);
  // Only the start is compared, as the rest is the reason given for the failure.
  EXPECT_TRUE(report.problems[0].starts_with(dir / "p/file/n" + ": could not recreate its folder: ")) << report.problems[0];
  EXPECT_TRUE(info_exists("n"));
}

// An entry gone from the Trash is back only when what stands at its
// original path is the object that was moved; after Empty Trash a rebuild
// makes something new there, and its bytes are not the ones that were freed.
TEST_F(RestoreTest, GoneFromTheTrashIsBackOnlyWithEvidence) {
  const std::string replaced =
      ": it is no longer in the Trash and something else is at its place now; nothing was moved";
  // make builds the record and then arranges the disk, so it has to run after the folders are
  // cleared. It returns the record as the undo would read it, with the entry already gone from
  // Trash/files.
  struct Case {
    const char* what;
    std::function<state::Trashed(const std::string& original)> make;  // leaves the entry gone from the Trash
    bool back;
    std::string problem;  // after the original path
  };
  const Case cases[] = {
      {"put back by another Trash tool", [&](const std::string& o) { auto t = trashed("x", o); put_back(t); return t; }, true, ""},
      {"an undo cut between the move and its description's removal",
       [&](const std::string& o) {
         auto t = trashed("x", o);
         stdfs::create_directories(parent_path(o));
         stdfs::rename(*t.location, o);
         return t;
       },
       true, ""},
      {"an earlier undo marked it back, gone since",
       [&](const std::string& o) { auto t = trashed("x", o); empty(t); t.back_at = 1; return t; }, true, ""},
      {"Trash emptied, folder made again",
       [&](const std::string& o) { auto t = trashed("x", o); empty(t); dir.mkdir("p/x"); return t; }, false, replaced},
      {"Trash emptied, rebuilt as a file",
       [&](const std::string& o) { auto t = trashed("x", o); empty(t); dir.write("p/x", "data of x"); return t; }, false, replaced},
      {"put back, then replaced by a copy",
       [&](const std::string& o) { auto t = trashed("x", o); put_back(t); stdfs::remove(o); dir.write("p/x", "data of x"); return t; },
       false, replaced},
      {"a record of an older version, no identity",
       [&](const std::string& o) { auto t = trashed("x", o); put_back(t); t.identity.reset(); return t; }, false, replaced},
      {"Trash emptied, nothing there", [&](const std::string& o) { auto t = trashed("x", o); empty(t); return t; }, false,
       ": it is no longer in the Trash (the Trash was emptied?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Leftovers of the case before would otherwise stand at p/x and be taken for this case's
    // state.
    sorvane::testing::remove_tree(dir / "p");
    sorvane::testing::remove_tree(dir / "Trash");
    const std::string original = dir / "p/x";
    std::vector<state::ActionItem> items = {item("i", "done", 2'100'000, {c.make(original)})};
    // Taken before the undo for two uses: to see whether a new object got the recorded identity,
    // and to show afterwards that the place was not touched.
    const auto there = fs::entry_identity(original);
    const auto& recorded = items[0].trashed[0].identity;
    // Runs only for cases that expect "not back". If the new object matches the recorded identity,
    // the undo would rightly take it for the moved one, and the expectation cannot hold.
    if (!c.back && there && recorded && fs::same_entry(*recorded, *there)) {
      // A file system without birth times gave the freed inode to the new
      // object: nothing can tell them apart there.
      std::cout << "skipped on this file system: " << c.what << "\n";
      continue;
    }
    std::vector<std::uint64_t> moved;
    // 77 stands for the undo's time, the value written as back_at on entries found back that have
    // no mark yet.
    const auto report = restore_from_trash(items, 77, rename_back, &moved);
    EXPECT_EQ(report.already_back, c.back ? 1u : 0u);
    EXPECT_EQ(report.restored, 0u);
    EXPECT_EQ(report.restored_ids, c.back ? std::vector<std::string>{"i"} : std::vector<std::string>{});
    EXPECT_EQ(report.problems, c.back ? std::vector<std::string>{} : std::vector<std::string>{original + c.problem});
    // One slot per item, and 0 even where the item counts as back: the 2'100'000 bytes were not
    // moved by this undo.
    EXPECT_EQ(moved, std::vector<std::uint64_t>{0});
    EXPECT_EQ(items[0].trashed[0].back_at.has_value(), c.back);
    // Also holds for cases with nothing at the path, where both sides are empty.
    EXPECT_EQ(fs::entry_identity(original), there) << "nothing moved";
    // Matters most for the undo that was cut short: there the rename was done but the description
    // was left, and this run has to remove it.
    EXPECT_FALSE(stdfs::exists(dir / "Trash/info/x.trashinfo")) << "no description of an entry gone is left";
  }
}

// Each entry back afterwards is marked with the undo's time (an earlier
// mark is kept), and only the entries this undo moved count as moved.
TEST_F(RestoreTest, EntriesBackAreMarkedAndMovedBytesAreThisUndosOwn) {
  // All three are in the Trash at this point; c is blocked further down by a new file at its
  // original path.
  const auto a = trashed("a", dir / "p/a"), b = trashed("b", dir / "p/b"), c = trashed("c", dir / "p/c");
  auto earlier = trashed("d", dir / "p/d");
  // d is moved back before the undo runs and carries the mark 3, as if an earlier undo had done
  // it.
  put_back(earlier);
  earlier.back_at = 3;
  dir.write("p/c", "in the way");
  std::vector<state::ActionItem> items = {item("ab", "done", 10, {a, b}), item("c", "done", 6, {c}),
                                          item("d", "done", 4, {earlier}), item("f", "failed", 0, {})};
  std::vector<std::uint64_t> moved;
  const auto report = restore_from_trash(items, 77, rename_back, &moved);
  // "d" is listed because its entry is back, whoever moved it. "c" is not, since its original path
  // is occupied.
  EXPECT_EQ(report.restored_ids, (std::vector<std::string>{"ab", "d"}));
  // Slots follow the items: ab moved both halves of 10, c was blocked, d was back before, and f
  // failed. The failed item keeps its slot, so indexes still line up with `items`.
  EXPECT_EQ(moved, (std::vector<std::uint64_t>{10, 0, 0, 0}));
  EXPECT_EQ(items[0].trashed[0].back_at, 77);
  EXPECT_EQ(items[0].trashed[1].back_at, 77);
  EXPECT_EQ(items[1].trashed[0].back_at, std::nullopt);
  // The earlier mark stays 3 and is not overwritten with 77.
  EXPECT_EQ(items[2].trashed[0].back_at, 3);
}

TEST(TrashedEntries, KnownPlacesOfDoneItemsOnly) {
  state::ActionItem done, failed;
  done.outcome = "done";
  // /b has no known place in the Trash and /c belongs to a failed item, so of the three entries
  // only /a is returned.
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
