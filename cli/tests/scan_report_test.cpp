/*
 * Pins the exact text of the scan report: headline, tier totals, one section per category, and
 * footer. Small helpers build findings; report_text puts them in a Report and renders the whole
 * page, while section renders a single table on its own. Findings with a project detail are
 * grouped under a project line, and the others are loose rows. A fixed clock, a fixed home folder
 * and plain output by default keep the expected text the same on every machine.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report/scan_report.h"
#include "report/scan_table.h"

namespace sorvane::cli::report {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Seconds since the Unix epoch. Ages are measured from this value, so the IDLE cells do not depend
// on the real clock.
constexpr std::int64_t kNow = 1'700'000'000;
constexpr std::int64_t kDay = 86'400;

// Builds a finding that belongs to a project and has been idle for 40 days, past the 30-day limit
// used in these tests. The default status and tier make it a REMOVABLE row marked "costly".
Finding artifact(std::string project, std::string rel, std::uint64_t size, Status status = Status::Removable,
                 Tier tier = Tier::RegenerableExpensive) {
  Finding f;
  f.id = "artifact:" + project + "/" + rel;
  f.category = Category::Artifacts;
  // Takes the last path component: "web/dist" gives "dist". Without a slash, rfind returns npos
  // and adding 1 wraps to 0, so the whole text is kept.
  f.kind = rel.substr(rel.rfind('/') + 1);
  f.path = project + "/" + rel;
  f.size_bytes = size;
  f.tier = tier;
  f.status = status;
  f.details["project"] = project;
  f.details["idle_days"] = 40;
  return f;
}

// Builds a finding without a project, so it is never grouped. It has neither idle days nor a last
// activity, so its IDLE cell is a dash, and its tier keeps the default, printed as "cheap".
Finding loose(std::string path, std::uint64_t size, Category c = Category::PackageCaches) {
  Finding f;
  f.id = path;
  f.category = c;
  f.kind = "cache";
  // The path is moved last because the id above is copied from it.
  f.path = std::move(path);
  f.size_bytes = size;
  f.status = Status::Removable;
  return f;
}

// The pointers lead into the caller's vector, which must stay alive and must not grow while they
// are in use.
std::vector<const Finding*> refs(const std::vector<Finding>& findings) {
  std::vector<const Finding*> out;
  for (const auto& f : findings) out.push_back(&f);
  return out;
}

// The top value limits the rows of a section, and all also lists the items in use.
ScanArgs args_with(std::size_t top = 30, bool all = false) {
  ScanArgs a;
  a.top = top;
  a.all = all;
  return a;
}

// Renders the rows without the section title, since generic_section is called directly.
std::string section(const std::vector<Finding>& findings, const ScanArgs& args = args_with()) {
  std::string out;
  generic_section(out, refs(findings), args, kNow, term::Painter(false), term::PathShortener(std::string("/home/u")));
  return out;
}

struct Rendered {
  std::string text;
};

std::string report_text(std::vector<Finding> findings, std::vector<ReportInput::RunState> runs,
                        const ScanArgs& args = args_with(), Skipped skipped = {}, std::uint64_t folders = 0) {
  Report r = Report::make({"/home/u"}, args.days, std::move(findings), {}, std::move(skipped));
  // The 2345 ms are printed as "2.3s" in the footer.
  ReportInput in{r, std::move(runs), std::chrono::milliseconds(2345), folders, {}, [] { return kNow; }};
  return render_report(in, args, term::Painter(false), term::PathShortener(std::string("/home/u")));
}

// Each entry leaves out the second member, which marks a category that failed, so here all four
// count as completed.
const std::vector<ReportInput::RunState> kAllRan = {{Category::Worktrees}, {Category::Artifacts},
                                                    {Category::PackageCaches}, {Category::AiModels}};

TEST(ScanReport, WholeReportLineByLine) {
  Finding model = loose("/home/u/.cache/huggingface", 3'000'000'000, Category::AiModels);
  model.tier = Tier::RegenerableExpensive;
  model.details["name"] = "Hugging Face models";
  // Ten days is below the 30-day limit, yet the item counts as idle in the expected text: the
  // status decides that, and the activity time only fills the IDLE cell.
  model.last_activity = kNow - 10 * kDay;
  // The totals add up across sections: 3 GB for the model plus 2 MB for node_modules still rounds
  // to 3.0 GB of costly items, and dist alone makes the 1.0 MB of cheap ones. Package caches and
  // worktrees ran as well, but have nothing to show and so get no section.
  std::string text = report_text(
      {artifact("/home/u/code/app", "node_modules", 2'000'000), artifact("/home/u/code/app", "dist", 1'000'000,
                                                                          Status::Removable, Tier::Regenerable),
       model},
      kAllRan, args_with(), Skipped{2, 1, {}}, 1234);
  EXPECT_EQ(text,
            "\n"
            "  1 project untouched for 30+ days is holding 3.0 MB of dependencies and build output.\n"
            "\n"
            "    3.0 GB  reclaimable now         REMOVABLE items in every section\n"
            "    1.0 MB  regenerable             cheap to rebuild (build output, caches, merged worktrees)\n"
            "    3.0 GB  regenerable_expensive   costly to get back (dependencies to re-download)\n"
            "       0 B  review                  a human should look first\n"
            "    Tier totals cover every idle item; each byte is counted once.\n"
            "\n"
            "  ── Project build & dependency output  3.0 MB idle in 2 items of 2\n"
            "\n"
            "    STATUS     TIER      SIZE  IDLE  KIND          PATH\n"
            "  ~/code/app  3.0 MB · idle 40d\n"
            "    REMOVABLE  costly  2.0 MB   40d  node_modules  node_modules\n"
            "    REMOVABLE  cheap   1.0 MB   40d  dist          dist\n"
            "\n"
            "  ── AI models  3.0 GB idle in 1 item of 1\n"
            "\n"
            "  STATUS     TIER      SIZE  IDLE  NAME                 PATH\n"
            "  REMOVABLE  costly  3.0 GB   10d  Hugging Face models  ~/.cache/huggingface\n"
            "\n"
            "  Scanned 1,234 folders under ~ in 2.3s. Nothing was changed.\n"
            "  2 folders skipped: permission denied · 1 folder skipped: unreadable\n");
}

TEST(ScanReport, Headlines) {
  struct Case {
    std::vector<Finding> findings;
    std::string headline;
  };
  // The cases run from no artifacts at all, through artifacts that are in use or need a look, to
  // one and two idle projects. A project counts once however many folders it has: in the last case
  // 5 + 5 + 7 gives 17 B in 2 projects, not 3. The second case shows that REVIEW items do not
  // count as idle here.
  const std::vector<Case> cases = {
      {{}, "  No git-ignored dependencies or build output found in your projects.\n"},
      {{artifact("/p", "dist", 5, Status::Active), artifact("/q", "dist", 5, Status::Review)},
       "  ✓ No project idle for 30+ days is holding dependencies or build output.\n"},
      {{artifact("/p", "dist", 5), artifact("/p", "build", 5)},
       "  1 project untouched for 30+ days is holding 10 B of dependencies and build output.\n"},
      {{artifact("/p", "dist", 5), artifact("/p", "build", 5), artifact("/q", "dist", 7)},
       "  2 projects untouched for 30+ days are holding 17 B of dependencies and build output.\n"},
  };
  for (const auto& c : cases) {
    std::string text = report_text(c.findings, kAllRan);
    EXPECT_THAT(text, StartsWith("\n" + c.headline + "\n")) << text;
  }
}

TEST(ScanReport, SectionsOnlyForCategoriesThatRanAndFoundSomething) {
  std::vector<Finding> findings = {artifact("/p", "dist", 5), loose("/c/npm", 9)};
  // Package caches failed: no section although its findings are in the report.
  std::string text = report_text(findings, {{Category::Artifacts}, {Category::PackageCaches, true}});
  EXPECT_THAT(text, HasSubstr("Project build & dependency output"));
  EXPECT_THAT(text, Not(HasSubstr("Package caches")));
  // A category that ran and found nothing, and worktrees without a body.
  text = report_text({}, kAllRan);
  // The line characters introduce section titles, so their absence proves that no section was
  // printed.
  EXPECT_THAT(text, Not(HasSubstr("──")));
  // The worktree section appears when there is a body, even with no findings.
  Report r = Report::make({"/home/u"}, 30, {}, {}, {});
  // The callback writes the worktree body straight into the report after its title. The empty
  // duration must print as 0.0s and the count of 1 as "folder".
  ReportInput in{r, kAllRan, {}, 1, [](std::string& out) { out += "BODY\n"; }, [] { return kNow; }};
  // Without a home folder the shortener leaves /home/u as it is.
  text = render_report(in, args_with(), term::Painter(false), term::PathShortener(std::nullopt));
  EXPECT_THAT(text, HasSubstr("  ── Git worktrees  0 B idle in 0 items of 0\nBODY\n"));
  EXPECT_THAT(text, HasSubstr("Scanned 1 folder under /home/u in 0.0s."));
}

TEST(ScanReport, TierColumnFollowsTheWidestSizeAndColourIsOptional) {
  std::string text = report_text({loose("/c/a", 123'456'789)}, kAllRan);
  // The sizes end in one column: "123 MB" takes six places after an indent of four, so "0 B" gets
  // three more spaces in front.
  EXPECT_THAT(text, HasSubstr("\n    123 MB  reclaimable now"));
  EXPECT_THAT(text, HasSubstr("\n       0 B  review"));
  EXPECT_THAT(text, Not(HasSubstr("\x1b[")));
  EXPECT_THAT(text, HasSubstr("Scanned 0 folders"));

  Report r = Report::make({"/home/u"}, 30, {loose("/c/a", 5)}, {}, {});
  ReportInput in{r, kAllRan, {}, 0, {}, [] { return kNow; }};
  std::string coloured = render_report(in, args_with(), term::Painter(true), term::PathShortener(std::nullopt));
  EXPECT_THAT(coloured, HasSubstr("\x1b["));
}

TEST(ScanSection, ProjectGroupsFiveRowsAndTheMoreLine) {
  std::vector<Finding> findings;
  // The sizes run from 100 to 106 and add up to 721 B. Five rows are shown, largest first, so d6
  // to d2 stay and d1 and d0 fold into the "more" line with 101 + 100 = 201 B.
  for (int i = 0; i < 7; ++i) findings.push_back(artifact("/p", "d" + std::to_string(i), 100 + i));
  std::string text = section(findings);
  EXPECT_THAT(text, HasSubstr("  /p  721 B · idle 40d\n"));
  EXPECT_THAT(text, HasSubstr("d6\n"));
  EXPECT_THAT(text, HasSubstr("d2\n"));
  EXPECT_THAT(text, Not(HasSubstr("d1\n")));
  EXPECT_THAT(text, HasSubstr("    … 2 more folders (201 B)\n"));
  // The hidden folders belong to a project that is already shown, so they do not count against the
  // row limit.
  EXPECT_THAT(text, Not(HasSubstr("use --top")));
}

TEST(ScanSection, TopCountsProjectsAsOneRow) {
  std::vector<Finding> findings = {artifact("/small", "dist", 10), artifact("/big", "dist", 50),
                                   artifact("/big", "build", 40),  loose("/c/a", 5, Category::Artifacts),
                                   loose("/c/b", 6, Category::Artifacts), loose("/c/c", 7, Category::Artifacts)};
  // The single row goes to /big, whose 50 + 40 = 90 B outranks the rest, and both its folders are
  // listed under it. The 4 left over are the project /small and three loose items.
  std::string text = section(findings, args_with(1));
  EXPECT_EQ(text,
            "\n"
            "    STATUS     TIER    SIZE  IDLE  KIND   PATH\n"
            "  /big  90 B · idle 40d\n"
            "    REMOVABLE  costly  50 B   40d  dist   dist\n"
            "    REMOVABLE  costly  40 B   40d  build  build\n"
            "  … 4 more (use --top N)\n");
}

TEST(ScanSection, TopZeroLeavesHeaderAndOverflow) {
  std::vector<Finding> findings = {artifact("/p", "dist", 10), loose("/c/a", 5, Category::Artifacts)};
  // The header stays even when no row fits. With no project group drawn, it is indented by two
  // spaces instead of four. The overflow counts the project and the loose item as one each.
  EXPECT_EQ(section(findings, args_with(0)),
            "\n"
            "  STATUS     TIER    SIZE  IDLE  KIND  PATH\n"
            "  … 2 more (use --top N)\n");
}

TEST(ScanSection, LooseBlockKeepsRowsUpToTheBudget) {
  // The project takes one of the three rows, which leaves two for loose items: sizes 7 and 6 stay,
  // and size 5 goes into the overflow line.
  std::string text = section({artifact("/p", "dist", 10), loose("/c/a", 5), loose("/c/b", 6), loose("/c/c", 7)},
                             args_with(3));
  EXPECT_THAT(text, HasSubstr("/c/c\n"));
  EXPECT_THAT(text, HasSubstr("/c/b\n"));
  EXPECT_THAT(text, Not(HasSubstr("/c/a\n")));
  EXPECT_THAT(text, HasSubstr("  … 1 more (use --top N)\n"));
}

TEST(ScanSection, TiesByPathAndByProjectText) {
  // All sizes are equal, so only the path decides. Comparing bytes would put "a-b" first, because
  // "-" sorts before "/"; comparing components puts "a" before "a-b".
  std::string text = section({loose("/c/b", 5), loose("/c/a-b", 5), loose("/c/a/b", 5)});
  auto ab = text.find("/c/a/b"), a_b = text.find("/c/a-b"), b = text.find("/c/b");
  EXPECT_LT(ab, a_b);  // component order: "a/b" before "a-b"
  EXPECT_LT(a_b, b);
  // The projects are passed in reverse order, so a renderer that kept the input order would fail.
  text = section({artifact("/q", "dist", 5), artifact("/p", "dist", 5)});
  EXPECT_LT(text.find("  /p  "), text.find("  /q  "));
}

TEST(ScanSection, IdleCells) {
  struct Case {
    Json idle;  // null: no "idle_days"
    std::optional<std::int64_t> last_activity;
    const char* cell;
  };
  // A stored idle_days wins over the last activity, and negative ages show as 0d. When idle_days
  // is missing or does not fit a signed 64-bit integer, as with 2^63, the age comes from the last
  // activity: two days before kNow gives "2d". A number held as text is not accepted, and with no
  // activity time to fall back on the cell is a dash.
  const std::vector<Case> cases = {
      {-3, std::nullopt, "0d"},
      {12, kNow - 100 * kDay, "12d"},
      {nullptr, kNow - 100 * kDay, "100d"},
      {nullptr, kNow + kDay, "0d"},
      {nullptr, std::nullopt, "—"},
      {"7", std::nullopt, "—"},
      {Json(std::uint64_t{1} << 63), kNow - 2 * kDay, "2d"},
  };
  for (const auto& c : cases) {
    Finding f = loose("/c/a", 5);
    // A null case leaves the key out altogether instead of storing a null value.
    if (!c.idle.is_null()) f.details["idle_days"] = c.idle;
    f.last_activity = c.last_activity;
    std::string text = section({f});
    // The spaces on both sides keep "0d" from matching the end of "100d".
    EXPECT_THAT(text, HasSubstr(std::string("  ") + c.cell + "  ")) << c.idle << "\n" << text;
  }
}

TEST(ScanSection, ActiveRowsNothingIdleAndAll) {
  std::vector<Finding> findings = {artifact("/p", "dist", 5, Status::Active), artifact("/p", "build", 6, Status::Active)};
  // With nothing idle, one line replaces the table, header included.
  EXPECT_EQ(section(findings), "\n  ✓ Nothing idle for 30+ days (2 items in use; --all lists them).\n");
  std::string all = section(findings, args_with(30, true));
  EXPECT_THAT(all, HasSubstr("    ACTIVE     costly   6 B   40d  build  build\n"));
  // Dimmed size and whole dimmed path for ACTIVE rows when painted.
  std::string painted;
  generic_section(painted, refs(findings), args_with(30, true), kNow, term::Painter(true), term::PathShortener(std::nullopt));
  // The path has no folder part, so the dimmed "build" shows that the whole path of an ACTIVE row
  // is dimmed, not just its folders.
  EXPECT_THAT(painted, HasSubstr("\x1b[2mbuild\x1b[0m\n"));
}

TEST(ScanSection, DetailLinesNamesAndTruncation) {
  Finding review = loose("/c/review", 9);
  review.status = Status::Review;
  review.tier = Tier::Review;
  review.reason = "uncommitted changes";
  Finding empty_reason = loose("/c/orphan", 8);
  empty_reason.status = Status::Orphan;
  Finding removable = loose("/c/rm", 7);
  removable.reason = "idle";
  // The KIND column holds at most 16 characters, so 20 letters become 15 and an ellipsis.
  removable.kind = std::string(20, 'k');
  std::string text = section({review, empty_reason, removable});
  // The reason gets a line of its own below the REVIEW row. The ORPHAN row has an empty reason, so
  // the next row follows it directly.
  EXPECT_THAT(text, HasSubstr("  REVIEW     review   9 B     —  cache             /c/review\n"
                              "             └ uncommitted changes\n"
                              "  ORPHAN     cheap    8 B     —  cache             /c/orphan\n"
                              "  REMOVABLE  cheap    7 B     —  " +
                              std::string(15, 'k') + "…  /c/rm\n"));
  EXPECT_THAT(text, HasSubstr("KIND"));

  Finding named = loose("/c/n", 1);
  named.details["name"] = std::string(40, 'n');
  // One item with a name is enough to change the column title from KIND to NAME. Names may take 32
  // characters, so 40 letters become 31 and an ellipsis.
  text = section({named, loose("/c/o", 1)});
  EXPECT_THAT(text, HasSubstr("NAME"));
  EXPECT_THAT(text, HasSubstr(std::string(31, 'n') + "…  /c/n\n"));
}

}  // namespace
}  // namespace sorvane::cli::report
