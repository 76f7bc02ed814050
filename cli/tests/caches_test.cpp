/*
 * Pins the caches report by its exact text: ages, the location column, the table with its totals
 * and limits, and the timing profile. Findings come from make, which puts them under
 * /home/u/.cache, and mostly go through table, which fixes the clock, the home folder and the
 * elapsed time and turns colour off. The expected strings then depend only on the findings and the
 * two limits passed in.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/caches.h"

namespace sorvane::cli::commands::caches {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Handed to the renderer as the current time, in seconds, so that ages do not change from run to
// run.
constexpr std::int64_t kNow = 1'700'000'000;
constexpr std::int64_t kDay = 86'400;

// Kind repeats the id, so a finding without a "name" detail shows its id in the NAME column. The
// defaults describe something cheap and removable; last_activity stays unset, which prints as a
// dash.
Finding make(std::string id, Category c, std::uint64_t size, Tier tier = Tier::Regenerable,
             Status status = Status::Removable) {
  Finding f;
  f.id = std::move(id);
  f.kind = f.id;
  f.category = c;
  f.size_bytes = size;
  f.tier = tier;
  f.status = status;
  f.path = "/home/u/.cache/" + f.id;
  return f;
}

// `top` limits the rows of each category, not of the whole table. The 1234 ms passed here appear
// as "1.2s" in the closing line.
std::string table(const std::vector<Finding>& findings, std::size_t top = 10, std::size_t detectors = 25) {
  const term::Painter plain(false);
  const term::PathShortener shortener(std::string("/home/u"));
  return render_table({findings, top, detectors, std::chrono::milliseconds(1234), kNow}, plain, shortener);
}

// Each pair straddles a change of unit. A day less one second is still "today"; 59 days stay days
// but 60 become 2 months; 729 days are 24 months and 730 are 2 years. Times in the future also
// read "today", and an unknown time is a dash.
TEST(CachesAgo, Boundaries) {
  struct Case {
    std::optional<std::int64_t> then;
    const char* text;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "–"},
      {kNow + 10 * kDay, "today"},
      {kNow, "today"},
      {kNow - kDay + 1, "today"},
      {kNow - kDay, "1d ago"},
      {kNow - 59 * kDay, "59d ago"},
      {kNow - 60 * kDay, "2mo ago"},
      {kNow - 729 * kDay, "24mo ago"},
      {kNow - 730 * kDay, "2y ago"},
      {kNow - 3650 * kDay, "10y ago"},
  };
  // The -1 only labels the case without a time in a failure message.
  for (const auto& c : cases) EXPECT_EQ(ago(c.then, kNow), c.text) << (c.then ? *c.then : -1);
}

TEST(CachesWhereOf, CommandArgumentsAndPaths) {
  const term::PathShortener shortener(std::string("/home/u"));
  Finding f = make("npm", Category::PackageCaches, 1);
  EXPECT_EQ(where_of(f, shortener), "~/.cache/npm");

  // Cleaning by moving to the Trash has no command to show, so the column keeps the path, the same
  // as with no cleanup set.
  f.cleanup = Cleanup::trash({f.path});
  EXPECT_EQ(where_of(f, shortener), "~/.cache/npm");

  // A command is shown as its arguments: those with a space or a quote are quoted, a path under
  // the home is shortened, and other paths stay as they are.
  f.cleanup = Cleanup::run({"docker", "image", "rm", "my image", "say\"hi", "/home/u/x", "/opt/y"});
  EXPECT_EQ(where_of(f, shortener), "docker image rm \"my image\" \"say\\\"hi\" ~/x /opt/y");
}

TEST(CachesTable, EmptyReport) {
  EXPECT_EQ(table({}, 10, 0),
            "\n"
            "  ✓ No caches, AI models or tool data found.\n"
            "\n"
            "  Ran 0 detectors in 1.2s. Nothing was changed.\n");
}

// Uses a limit of one row per category, so pip, smaller than npm, is left out of the rows but
// still counts in the totals: 1,500,000 + 1,000 bytes print as "1.5 MB" both in the cheap line and
// in the category heading.
TEST(CachesTable, WholeReportLineByLine) {
  Finding model = make("huggingface", Category::AiModels, 5'000'000'000, Tier::RegenerableExpensive);
  model.details["name"] = "Hugging Face models";
  model.last_activity = kNow - 3 * kDay;
  Finding volume = make("docker-volume", Category::Containers, 2'000'000, Tier::Review, Status::Review);
  volume.reason = "volumes may hold databases";
  Finding npm = make("npm", Category::PackageCaches, 1'500'000);
  npm.cleanup = Cleanup::run({"npm", "cache", "clean", "--force"});
  // Slightly in the future, so the row must read "today".
  npm.last_activity = kNow + 100;
  Finding pip = make("pip", Category::PackageCaches, 1'000);
  pip.details["name"] = 42;  // not a string: the kind stands in

  // The columns are sized separately for each category: NAME is wide for "Hugging Face models" and
  // narrow for "npm". The reason of the volume gets its own line under the row.
  EXPECT_EQ(table({model, volume, npm, pip}, 1),
            "\n"
            "  Caches, models and tool data are holding 5.0 GB  in 4 items\n"
            "\n"
            "    1.5 MB  cheap to rebuild      caches and build output, refilled on demand\n"
            "    5.0 GB  costly to get back    models, images, simulators: re-download to use again\n"
            "    2.0 MB  needs review          archives, volumes, shared data\n"
            "\n"
            "  AI MODELS  5.0 GB\n"
            "    TIER      SIZE  LAST USED  NAME                 CLEANUP / LOCATION\n"
            "    costly  5.0 GB     3d ago  Hugging Face models  ~/.cache/huggingface\n"
            "\n"
            "  CONTAINERS  2.0 MB\n"
            "    TIER      SIZE  LAST USED  NAME           CLEANUP / LOCATION\n"
            "    review  2.0 MB          –  docker-volume  ~/.cache/docker-volume\n"
            "           └ volumes may hold databases\n"
            "\n"
            "  PACKAGE CACHES  1.5 MB\n"
            "    TIER      SIZE  LAST USED  NAME  CLEANUP / LOCATION\n"
            "    cache   1.5 MB      today  npm   npm cache clean --force\n"
            "    … and 1 more (1.0 KB); use --top or --json\n"
            "\n"
            "  Ran 25 detectors in 1.2s. Nothing was changed.\n");
}

// With no rows to measure, the columns shrink to their headings, so SIZE is four wide. The hidden
// finding must still be counted, and one item and one detector take the singular.
TEST(CachesTable, TopZeroKeepsHeaderWidthsAndSingularWords) {
  std::string out = table({make("npm", Category::PackageCaches, 10)}, 0, 1);
  EXPECT_THAT(out, HasSubstr("holding 10 B  in 1 item\n"));
  EXPECT_THAT(out, HasSubstr("    TIER    SIZE  LAST USED  NAME  CLEANUP / LOCATION\n"
                             "    … and 1 more (10 B); use --top or --json\n"));
  EXPECT_THAT(out, HasSubstr("Ran 1 detector in"));
  // Exactly `top` findings: no "… and" line.
  EXPECT_THAT(table({make("npm", Category::PackageCaches, 10)}, 1), Not(HasSubstr("… and")));
}

// The input is deliberately out of order. Editors total 5 + 5 + 7 = 17 bytes and lead; the two
// categories of 10 bytes fall back to the fixed order although docker was given first. Within
// Editors, c has the largest size, and a and b tie and go by id.
TEST(CachesTable, CategoriesBySizeTiesInFixedOrderRowsBySizeThenId) {
  std::string out = table({make("b", Category::Editors, 5), make("docker", Category::Containers, 10),
                           make("ollama", Category::AiModels, 10), make("a", Category::Editors, 5),
                           make("c", Category::Editors, 7)});
  auto ai = out.find("AI MODELS"), containers = out.find("CONTAINERS"), editors = out.find("EDITOR CACHES");
  ASSERT_NE(editors, std::string::npos);
  EXPECT_LT(editors, ai);  // 17 B beat 10 B
  EXPECT_LT(ai, containers);  // equal totals keep the category order
  // The spaces around the letter make it match a NAME cell and not a letter inside another word.
  auto c = out.find("  c   "), a = out.find("  a   "), b = out.find("  b   ");
  EXPECT_LT(c, a);
  EXPECT_LT(a, b);
}

// Names are cut to 40 characters (39 and the ellipsis) and locations to 64: five for "/opt/", 58
// more and the ellipsis.
TEST(CachesTable, CutsLongNamesAndLocations) {
  Finding f = make("x", Category::Editors, 1);
  f.details["name"] = std::string(45, 'n');
  f.path = "/opt/" + std::string(80, 'p');
  std::string out = table({f});
  EXPECT_THAT(out, HasSubstr(std::string(39, 'n') + "…  "));
  EXPECT_THAT(out, HasSubstr("/opt/" + std::string(58, 'p') + "…\n"));
}

TEST(CachesTable, ColourOnlyWhenThePainterIsOn) {
  Finding f = make("npm", Category::PackageCaches, 1);
  EXPECT_THAT(table({f}), Not(HasSubstr("\x1b[")));
  const term::Painter on(true);
  const term::PathShortener shortener(std::string("/home/u"));
  const std::vector<Finding> findings = {f};
  EXPECT_THAT(render_table({findings, 10, 1, {}, kNow}, on, shortener), HasSubstr("\x1b["));
}

// npm and uv take the same 5 ms and must keep their input order behind pip. An empty list leaves
// only the wall time line.
TEST(CachesProfile, LongestFirstStableAndOneLineWithoutDetectors) {
  const term::Painter plain(false);
  Timings t = {{"npm", std::chrono::milliseconds(5)},
               {"pip", std::chrono::milliseconds(1234)},
               {"uv", std::chrono::milliseconds(5)}};
  EXPECT_EQ(render_profile(std::chrono::milliseconds(1500), t, plain),
            "  profile: 1.50s wall (detectors overlap; times include waiting for shared sizing threads)\n"
            "     1.234s  pip\n"
            "     0.005s  npm\n"
            "     0.005s  uv\n");
  EXPECT_EQ(render_profile(std::chrono::milliseconds(0), {}, plain),
            "  profile: 0.00s wall (detectors overlap; times include waiting for shared sizing threads)\n");
}

}  // namespace
}  // namespace sorvane::cli::commands::caches
