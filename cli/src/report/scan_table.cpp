/*
 * Draws the table of one category. generic_section filters the findings, splits them into project
 * blocks and loose rows, sorts both by size, cuts them to the --top budget, measures the columns
 * and only then writes. That order matters: widths come from the rows that survive the cut, and
 * the count of omitted entries needs the numbers from before it. Rows and blocks point at the
 * caller's findings, which must stay alive during the call.
 */
#include "report/scan_table.h"

#include <algorithm>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "base/parse_int.h"
#include "base/paths.h"
#include "base/printable.h"
#include "base/utf8.h"
#include "report/roots.h"

namespace sorvane::cli::report {

namespace {

// Limits rows inside one project, whatever --top or --all say.
constexpr std::size_t kGroupRows = 5;

struct Row {
  std::string path_text;
  // Borrowed from the caller, not owned.
  const Finding* finding;
};

struct Block {
  std::vector<Row> rows;
  std::optional<std::string> project;  // none for the loose findings
  // Covers the hidden rows too, so the project heading shows its full size; hidden_bytes is the
  // part of it without a row.
  std::uint64_t total = 0;
  std::uint64_t hidden_count = 0;
  std::uint64_t hidden_bytes = 0;
};

std::optional<std::string> string_detail(const Finding& f, const char* key) {
  auto it = f.details.find(key);
  if (it == f.details.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A usable "idle_days" detail wins over the last activity. Otherwise whole days are counted:
// 200,000 seconds ago gives 2, and a time in the future gives 0. Nothing is returned when neither
// is known.
std::optional<std::int64_t> idle_days(const Finding& f, std::int64_t now) {
  auto it = f.details.find("idle_days");
  if (it != f.details.end()) {
    // A JSON integer that fits a signed 64-bit value; past days only.
    if (it->is_number_integer() && !(it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX))
      return std::max<std::int64_t>(0, it->get<std::int64_t>());
  }
  if (f.last_activity) {
    if (*f.last_activity >= now) return 0;
    return (now - *f.last_activity) / 86'400;
  }
  return std::nullopt;
}

std::string idle_cell(const Finding& f, std::int64_t now) {
  auto d = idle_days(f, now);
  return d ? fmt::format("{}d", *d) : "—";
}

std::string name_cell(const Finding& f) {
  // A name may take 32 columns, while the kind shown in its place is cut at 16.
  if (auto name = string_detail(f, "name")) return term::truncate(printable(*name), 32);
  return term::truncate(printable(f.kind), 16);
}

std::string tier_cell(Tier t, const term::Painter& painter) {
  const char* word = t == Tier::Regenerable ? "cheap" : t == Tier::RegenerableExpensive ? "costly" : "review";
  return painter.paint(term::pad_right(word, 6), term::tier_style(t));
}

// The path settles equal sizes, so the order does not depend on the order in which findings
// arrived.
bool larger_first(const Finding* a, const Finding* b) {
  if (a->size_bytes != b->size_bytes) return a->size_bytes > b->size_bytes;
  return compare_paths(a->path, b->path) < 0;
}

}  // namespace

void generic_section(std::string& out, const std::vector<const Finding*>& findings, const ScanArgs& args,
                     std::int64_t now, const term::Painter& painter, const term::PathShortener& shortener) {
  const auto dim = term::style::dimmed();
  std::vector<const Finding*> shown;
  for (const auto* f : findings)
    if (args.all || f->status != Status::Active) shown.push_back(f);

  out += "\n";
  // With --all this happens only for an empty list; otherwise every finding given is active, so
  // the full count is the number in use.
  if (shown.empty()) {
    out += "  " + painter.paint("✓", term::TextStyle::fg(term::NamedColor::Green).bolded()) +
           fmt::format(" Nothing idle for {}+ days ({} in use; --all lists them).\n", args.days,
                       term::thousands(findings.size()) + (findings.size() == 1 ? " item" : " items"));
    return;
  }

  std::map<std::string, std::vector<const Finding*>> groups;  // by project text, byte order
  std::vector<const Finding*> loose;
  for (const auto* f : shown) {
    if (auto project = string_detail(*f, "project"))
      groups[*project].push_back(f);
    else
      loose.push_back(f);
  }

  std::vector<Block> blocks;
  for (auto& [project, members] : groups) {
    std::stable_sort(members.begin(), members.end(), larger_first);
    Block b;
    b.project = project;
    for (std::size_t i = 0; i < members.size(); ++i) {
      const Finding* f = members[i];
      // Added before the row limit is applied. With seven members, all seven enter the total, five
      // get rows and two are counted as hidden.
      b.total = saturating_add(b.total, f->size_bytes);
      if (i >= kGroupRows) {
        ++b.hidden_count;
        b.hidden_bytes = saturating_add(b.hidden_bytes, f->size_bytes);
        continue;
      }
      // Under its project heading a path is shown relative to that project; one that lies
      // elsewhere keeps its shortened full form.
      const auto inside = relative_below(f->path, project);
      b.rows.push_back({inside ? printable(*inside) : shortener.shorten(f->path), f});
    }
    blocks.push_back(std::move(b));
  }
  // The map gave byte order of the project texts: the tie-break of a stable sort by total.
  std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.total > b.total; });
  // Taken before the loose block joins the list, since that block is not a project and its rows
  // are counted one by one.
  const std::size_t group_count = blocks.size();
  if (!loose.empty()) {
    std::stable_sort(loose.begin(), loose.end(), larger_first);
    Block b;
    for (const auto* f : loose) b.rows.push_back({shortener.shorten(f->path), f});
    // Placed after the sort, so loose rows come last whatever their size and get only the budget
    // that projects leave over.
    blocks.push_back(std::move(b));
  }

  // --top: a project costs one row and is shown whole; loose rows cost one each.
  std::vector<Block> kept;
  // With --top 3, two projects and four loose findings, the projects use 2, one loose row fits,
  // and the last line reports 3 more out of 6. Rows hidden inside a project are not part of this
  // count.
  std::size_t budget = args.top;
  std::uint64_t shown_units = 0;
  for (auto& b : blocks) {
    if (budget == 0) break;
    if (b.project) {
      --budget;
      ++shown_units;
    } else {
      if (b.rows.size() > budget) b.rows.resize(budget);
      budget -= b.rows.size();
      shown_units += b.rows.size();
    }
    kept.push_back(std::move(b));
  }
  const std::uint64_t units = group_count + loose.size();

  bool has_name = false, has_project = false;
  // The starting widths are those of the headings SIZE, IDLE and NAME or KIND, so a column is
  // never narrower than its title.
  std::size_t size_w = 4, idle_w = 4, name_w = 4;
  for (const auto& b : kept) {
    if (b.project) has_project = true;
    for (const auto& r : b.rows) {
      if (string_detail(*r.finding, "name")) has_name = true;
      size_w = std::max(size_w, code_points(term::human_bytes(r.finding->size_bytes)));
      idle_w = std::max(idle_w, code_points(idle_cell(*r.finding, now)));
      name_w = std::max(name_w, code_points(name_cell(*r.finding)));
    }
  }
  // Applies to loose rows and the header as well, so that columns line up across both kinds of
  // block.
  const std::string indent = has_project ? "  " : "";

  out += "  " + indent +
         painter.paint(term::pad_right("STATUS", 9) + "  " + term::pad_right("TIER", 6) + "  " +
                           term::pad_left("SIZE", size_w) + "  " + term::pad_left("IDLE", idle_w) + "  " +
                           term::pad_right(has_name ? "NAME" : "KIND", name_w) + "  PATH",
                       dim) +
         "\n";

  for (const auto& b : kept) {
    if (b.project) {
      std::string tail = term::human_bytes(b.total);
      // The heading gives the idle days of the largest finding, which the sort put first, not the
      // smallest or largest number of days in the project.
      if (!b.rows.empty())
        if (auto d = idle_days(*b.rows.front().finding, now)) tail += fmt::format(" · idle {}d", *d);
      out += "  " + painter.paint(shortener.shorten(*b.project), term::style::bold()) + "  " + painter.paint(tail, dim) +
             "\n";
    }
    for (const auto& r : b.rows) {
      const Finding& f = *r.finding;
      const bool active = f.status == Status::Active;
      out += "  " + indent + term::status_cell(f.status, painter) + "  " + tier_cell(f.tier, painter) + "  " +
             (active ? painter.paint(term::pad_left(term::human_bytes(f.size_bytes), size_w), dim)
                     : term::pad_left(term::human_bytes(f.size_bytes), size_w)) +
             "  " + painter.paint(term::pad_left(idle_cell(f, now), idle_w), dim) + "  " +
             term::pad_right(name_cell(f), name_w) + "  " +
             path_cell(r.path_text, painter, active ? Dim::Whole : Dim::Folder) +
             "\n";
      // The reason is printed only for the two states that ask for a decision. Nine blanks match
      // the STATUS column, which puts the text under TIER.
      if ((f.status == Status::Review || f.status == Status::Orphan) && !f.reason.empty())
        out += "  " + indent + std::string(9, ' ') + "  " +
               painter.paint("└ " + printable(f.reason), term::style::dimmed().with(term::Effect::Italic)) + "\n";
    }
    if (b.project && b.hidden_count > 0)
      out += "    " +
             painter.paint(fmt::format("… {} more {} ({})", term::thousands(b.hidden_count),
                                       b.hidden_count == 1 ? "folder" : "folders", term::human_bytes(b.hidden_bytes)),
                           dim) +
             "\n";
  }

  if (shown_units < units)
    out += "  " + painter.paint(fmt::format("… {} more (use --top N)", term::thousands(units - shown_units)), dim) +
           "\n";
}

}  // namespace sorvane::cli::report
