#pragma once
// Every text `sorvane clean` writes on a terminal apart from the checklist
// and the JSON: the plan (dry run, or before the prompt), the held-back line,
// the execution header, the lines of each finished item, the summary and the
// short nothing-changed text. Widths are counted on the unpainted text.

#include <cstddef>
#include <optional>
#include <string>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sorvane/clean/plan.h"
#include "sorvane/clean/results.h"
#include "term/ui.h"

namespace sorvane::cli::report {

// The size of the item, "≤" first when it is an upper bound.
std::string size_cell(const clean::PlanItem& item);
// One command argument: shortened when it is an absolute path, quoted when
// it holds a blank, a double quote or a dollar sign.
std::string argv_display(std::string_view arg, const term::PathShortener& shortener);
// What an item acts on, as one text: the worktree, the command line, or the
// paths it moves or deletes.
std::string target_of(const clean::PlanItem& item, const term::PathShortener& shortener);

// "{n} item" / "{n} items", n grouped by thousands.
std::string count_text(std::uint64_t n);

struct PlanTextOptions {
  bool expensive = false;       // --tier regenerable_expensive
  std::size_t only_patterns = 0;  // number of --only patterns
  bool strip_artifacts = false;
  bool executing = false;       // shown before the prompt, not as a dry run
};

std::string render_plan(const clean::Plan& plan, const PlanTextOptions& options, const term::Painter& painter,
                        const term::PathShortener& shortener);
// Appends the "Held back:" line, or nothing when nothing was held back.
void held_back(std::string& out, const clean::Plan& plan, bool expensive, std::size_t only_patterns,
               const term::Painter& painter);
std::string render_header(std::size_t items, bool permanent, const term::Painter& painter);
// The block printed as soon as one item has finished.
std::string item_lines(const clean::PlanItem& item, const clean::ItemResult& result, const term::Painter& painter,
                       const term::PathShortener& shortener);
std::string render_summary(const std::vector<clean::PlanItem>& items, const std::vector<clean::ItemResult>& results,
                           bool folder_trash, std::string_view log_path, const term::Painter& painter,
                           const term::PathShortener& shortener);
std::string nothing_changed(const term::Painter& painter, std::optional<std::string_view> message = std::nullopt);

// The checklist and the plan share these titles.
std::string_view group_title(Category c, bool strip_artifacts);

// The plan items of one category, by index, and their total size.
struct PlanGroup {
  std::vector<std::size_t> members;
  std::uint64_t bytes = 0;
};
PlanGroup group_of(const clean::Plan& plan, Category c);

}  // namespace sorvane::cli::report
