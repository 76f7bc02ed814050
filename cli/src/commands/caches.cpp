/*
 * Runs the machine-wide detectors, cut down to the requested categories, and returns the result as
 * one string: the JSON report or a coloured table. The entry point times the scan, sends the
 * optional profile to stderr, and only then picks the output format. The table path works on
 * pointers into the scan's findings, sums them by tier, groups them by category and lays out each
 * group in turn. Column widths are measured in code points on text that is already shortened, and
 * padding is applied before colour. All byte sums saturate instead of wrapping.
 */
#include "commands/caches.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/parse_int.h"
#include "base/printable.h"
#include "base/rfc3339.h"
#include "base/utf8.h"
#include "commands/run_context.h"
#include "report/roots.h"
#include "report/scan_report.h"
#include "sorvane/detector.h"
#include "sorvane/system/run.h"
#include "sorvane/system/table.h"
#include "term/output.h"
#include "term/progress.h"

namespace sorvane::cli::commands::caches {

namespace {

// Ties between categories of equal size fall back to this order.
constexpr std::array<Category, 6> kOrder = {Category::AiModels,      Category::Containers, Category::Xcode,
                                            Category::PackageCaches, Category::Android,    Category::Editors};

// The array's order is the order of the summary lines in render_table, which stores one size per
// row at the same index in an array of three. A new tier needs both arrays extended, or its
// findings count in the headline total and in no tier line.
struct TierRow {
  Tier tier;
  const char* label;
  const char* description;
};
constexpr std::array<TierRow, 3> kTierRows = {{
    {Tier::Regenerable, "cheap to rebuild", "caches and build output, refilled on demand"},
    {Tier::RegenerableExpensive, "costly to get back", "models, images, simulators: re-download to use again"},
    {Tier::Review, "needs review", "archives, volumes, shared data"},
}};


// Changes ASCII letters only. Bytes of multi-byte UTF-8 characters fall outside a to z and pass
// through untouched, so the text stays valid.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Prefers the detector's "name" detail and falls back to the finding's kind when it is absent or
// not a string; the type check keeps the JSON conversion from throwing. Both go through printable
// before they reach the terminal.
std::string name_of(const Finding& f) {
  auto it = f.details.find("name");
  if (it != f.details.end() && it->is_string()) return printable(it->get<std::string>());
  return printable(f.kind);
}

// Saturates at the largest 64-bit value, so an extreme sum can't wrap round to a small one. An
// empty list gives 0.
std::uint64_t total_of(const std::vector<const Finding*>& findings) {
  std::uint64_t sum = 0;
  for (const auto* f : findings) sum = saturating_add(sum, f->size_bytes);
  return sum;
}

// Only a count of exactly 1 takes the singular, so a run with no detectors reads "0 detectors".
std::string footer(std::size_t detectors, std::chrono::nanoseconds elapsed, const term::Painter& painter) {
  std::string text = fmt::format("Ran {} {} in {:.1f}s. Nothing was changed.", term::thousands(detectors),
                                 detectors == 1 ? "detector" : "detectors", term::seconds(elapsed));
  return "  " + painter.paint(text, term::style::dimmed()) + "\n";
}

// Takes the pointer list by value because it sorts it; render_table moves each group's list in, so
// nothing is copied.
void category_table(std::string& out, Category category, std::vector<const Finding*> findings, std::size_t top,
                    std::int64_t now, const term::Painter& painter, const term::PathShortener& shortener) {
  // The largest finding comes first, and equal sizes are ordered by id so that the same findings
  // print in the same order on each run.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding* a, const Finding* b) {
    if (a->size_bytes != b->size_bytes) return a->size_bytes > b->size_bytes;
    return a->id < b->id;
  });
  const auto dim = term::style::dimmed();
  out += "\n  " + painter.paint(upper(report::title_of(category)), term::style::bold()) + "  " +
         painter.paint(term::human_bytes(total_of(findings)), dim) + "\n";

  // Cells are formatted before anything is printed, because the column widths depend on all the
  // rows shown.
  struct Row {
    const Finding* finding;
    std::string size, last_used, name, where;
  };
  std::vector<Row> rows;
  // With a top of 10 and 13 findings, ten rows are printed and the last three are summed up below.
  // A top of 0 leaves just the headings and that summary.
  const std::size_t shown = std::min(top, findings.size());
  for (std::size_t i = 0; i < shown; ++i) {
    const Finding* f = findings[i];
    rows.push_back({f, term::human_bytes(f->size_bytes), ago(f->last_activity, now), term::truncate(name_of(*f), 40),
                    term::truncate(where_of(*f, shortener), 64)});
  }
  // The starting widths are the lengths of the headings SIZE, LAST USED and NAME. Code points are
  // counted rather than bytes because the "–" for a missing time takes three bytes but one column.
  std::size_t size_w = 4, used_w = 9, name_w = 4;
  for (const auto& r : rows) {
    size_w = std::max(size_w, code_points(r.size));
    used_w = std::max(used_w, code_points(r.last_used));
    name_w = std::max(name_w, code_points(r.name));
  }

  out += "    " +
         painter.paint(term::pad_right("TIER", 6) + "  " + term::pad_left("SIZE", size_w) + "  " +
                           term::pad_left("LAST USED", used_w) + "  " + term::pad_right("NAME", name_w) +
                           "  CLEANUP / LOCATION",
                       dim) +
         "\n";
  for (const auto& r : rows) {
    // The tier word is padded before it is painted; colour codes inside the padded text would
    // otherwise count towards its width and shift the columns.
    out += "    " + painter.paint(term::pad_right(term::tier_word(r.finding->tier, term::TierWords::CachesTable), 6), term::tier_style(r.finding->tier)) +
           "  " + term::pad_left(r.size, size_w) + "  " + term::pad_left(r.last_used, used_w) + "  " +
           term::pad_right(r.name, name_w) + "  " + painter.paint(r.where, dim) + "\n";
    // This tests the finding's status, not its tier, so a row of another tier can carry a reason
    // line too.
    if (r.finding->status == Status::Review && !r.finding->reason.empty())
      out += std::string(11, ' ') + painter.paint("└ " + r.finding->reason, dim) + "\n";
  }
  if (findings.size() > shown) {
    // The list is already sorted, so the hidden tail holds the smallest findings and its total is
    // what the rows above leave out.
    std::vector<const Finding*> hidden(findings.begin() + static_cast<std::ptrdiff_t>(shown), findings.end());
    out += "    " +
           painter.paint(fmt::format("… and {} more ({}); use --top or --json", hidden.size(),
                                     term::human_bytes(total_of(hidden))),
                         dim) +
           "\n";
  }
}

}  // namespace

// A time in the future is caught before the subtraction is used, so clock skew shows as "today"
// and not as a negative age.
std::string ago(std::optional<std::int64_t> then, std::int64_t now) {
  if (!then) return "–";
  if (*then > now || now - *then < 86'400) return "today";
  const std::int64_t s = now - *then;
  const std::int64_t d = s / 86'400;
  // The limits are 60 days and 730 days, and division rounds down: 59 days gives "59d ago", 60
  // gives "2mo ago", 729 gives "24mo ago" and 730 gives "2y ago". Neither months nor years
  // therefore ever start at 1.
  if (s < 5'184'000) return fmt::format("{}d ago", d);
  if (s < 63'072'000) return fmt::format("{}mo ago", d / 30);
  return fmt::format("{}y ago", s / 31'536'000);
}

// Only a cleanup whose action is a command is shown as one; any other finding, or one with no
// cleanup, shows its path. An argument with a space or a double quote is quoted whole so that its
// limits stay visible, while other arguments are shortened as paths are.
std::string where_of(const Finding& finding, const term::PathShortener& shortener) {
  if (finding.cleanup && finding.cleanup->action == CleanupAction::Command) {
    std::string out;
    for (const auto& arg : finding.cleanup->command) {
      if (!out.empty()) out += ' ';
      if (arg.find_first_of(" \"") != std::string::npos)
        out += term::shell_quote(printable(arg));
      else
        out += shortener.shorten(arg);
    }
    return out;
  }
  return shortener.shorten(finding.path);
}

std::string render_table(const TableInput& in, const term::Painter& painter, const term::PathShortener& shortener) {
  const auto dim = term::style::dimmed();
  std::string out = "\n";
  // With no findings the tier lines and tables are skipped, but the footer still tells how many
  // detectors ran.
  if (in.findings.empty()) {
    out += "  " + painter.paint("✓", term::TextStyle::fg(term::NamedColor::Green).bolded()) + " " +
           painter.paint("No caches, AI models or tool data found.", term::style::bold()) + "\n";
    out += "\n" + footer(in.detector_count, in.elapsed, painter);
    return out;
  }

  // These pointers refer to the caller's vector, which must stay alive and unchanged until the
  // text is built.
  std::vector<const Finding*> all;
  for (const auto& f : in.findings) all.push_back(&f);
  const std::size_t n = all.size();
  out += "  " + painter.paint("Caches, models and tool data are holding", term::style::bold()) + " " +
         painter.paint(term::human_bytes(total_of(all)), term::style::bold().with(term::Effect::Underline)) + "  " +
         painter.paint(fmt::format("in {} {}", term::thousands(n), n == 1 ? "item" : "items"), dim) + "\n\n";

  // The first pass finds the widest size and the second prints, so the sizes can be right-aligned.
  // A tier without findings still gets its line, with a size of zero.
  std::array<std::string, 3> sizes;
  std::size_t width = 0;
  for (std::size_t i = 0; i < kTierRows.size(); ++i) {
    std::uint64_t sum = 0;
    for (const auto* f : all)
      if (f->tier == kTierRows[i].tier) sum = saturating_add(sum, f->size_bytes);
    sizes[i] = term::human_bytes(sum);
    width = std::max(width, code_points(sizes[i]));
  }
  for (std::size_t i = 0; i < kTierRows.size(); ++i) {
    auto style = term::tier_style(kTierRows[i].tier);
    style.bold = true;
    out += "    " + painter.paint(term::pad_left(sizes[i], width), style) + "  " +
           term::pad_right(kTierRows[i].label, 20) + "  " + painter.paint(kTierRows[i].description, dim) + "\n";
  }

  struct Group {
    Category category;
    std::vector<const Finding*> findings;
    std::uint64_t total = 0;
  };
  // Groups are built in kOrder and then sorted stably by total, which is what makes that order the
  // tie-break. Empty categories are dropped here; a category absent from kOrder would count in the
  // headline but get no table.
  std::vector<Group> groups;
  for (Category c : kOrder) {
    Group g{c, {}, 0};
    for (const auto* f : all)
      if (f->category == c) g.findings.push_back(f);
    if (g.findings.empty()) continue;
    g.total = total_of(g.findings);
    groups.push_back(std::move(g));
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.total > b.total; });
  for (auto& g : groups) category_table(out, g.category, std::move(g.findings), in.top, in.now, painter, shortener);

  out += "\n" + footer(in.detector_count, in.elapsed, painter);
  return out;
}

// Sorts a copy so the caller's timings keep their order, slowest detector first. Seconds are
// padded to eight characters, so 1.5 prints as "   1.500s".
std::string render_profile(std::chrono::nanoseconds elapsed, const Timings& timings, const term::Painter& painter) {
  const auto dim = term::style::dimmed();
  std::string out =
      "  " +
      painter.paint(fmt::format("profile: {:.2f}s wall (detectors overlap; times include waiting for shared sizing "
                                "threads)",
                                term::seconds(elapsed)),
                    dim) +
      "\n";
  Timings sorted = timings;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& [id, took] : sorted)
    out += "  " + painter.paint(fmt::format("{:>8.3f}s  {}", term::seconds(took), id), dim) + "\n";
  return out;
}

Result<std::string, ErrorChain> run(const CachesArgs& args, const GlobalArgs& global) {
  auto home = report::home_dir();
  if (!home) return fail(ErrorChain(Error::no_home_dir()));

  // An empty category list means no filter. The count of detectors kept here is the one the footer
  // reports.
  DetectorList kept;
  for (auto& d : system::detectors()) {
    if (args.categories.empty() ||
        std::find(args.categories.begin(), args.categories.end(), d->category()) != args.categories.end())
      kept.push_back(std::move(d));
  }

  // The steady clock keeps the duration right even if the system time is changed during the scan.
  const auto started = std::chrono::steady_clock::now();
  // The values are, in order: no project roots, 30 dormant days, a depth of 8 and no GitHub
  // lookups. The clean command fills the same places from its options.
  RunContext ctx(global, home, {{}, 30, 8, false, kCachesMessage});
  auto result = system::run(kept, ctx.scan);
  ctx.finish_progress();
  const auto elapsed = std::chrono::steady_clock::now() - started;

  if (global.profile) term::to_stderr(render_profile(elapsed, result.timings, ctx.err));

  if (args.json) {
    // The findings are moved into the report, so this branch must return on every path; the table
    // below would otherwise read an emptied list.
    const auto dormant = ctx.scan.dormant_after_days;
    auto report = Report::make({}, dormant, std::move(result.findings), {}, {});
    try {
      return write_report(report) + "\n";
    } catch (const std::exception& e) {
      return fail(ErrorChain::other(std::string("could not write the JSON report: ") + e.what()));
    }
  }

  // Colour depends on descriptor 1 because the table goes to standard output; the profile uses the
  // context's own stderr painter.
  const term::Painter painter(term::color_enabled(global.no_color, term::is_terminal(1)));
  return render_table({result.findings, args.top, kept.size(), elapsed, now_secs()}, painter, ctx.shortener);
}

// std::get throws if the parsed command holds another type, so the dispatch table must send only
// caches commands here.
CommandResult command(const cli_tree::Cli& cli) {
  auto text = run(std::get<CachesArgs>(*cli.command), cli.global);
  if (!text) return fail(std::move(text).error());
  return Output{std::move(*text), false};
}

}  // namespace sorvane::cli::commands::caches
