/*
 * Carries out the clean command: it scans for findings, turns them into a plan, and prints that
 * plan, asks about it or executes it. run() goes from option checks through scan and plan to a
 * decision point, where a dry run returns before the action log is opened or the executor is
 * built. While items are executed, text goes straight to standard output; the closing summary or
 * JSON is returned as Output with a failure flag. STOP links the interrupt handler to the
 * executor, and the small helpers above run() adapt GitHub and project checks to the callbacks the
 * executor takes.
 */
#include "clean.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "base/parse_int.h"
#include "base/process/deadline.h"
#include "base/process/live_groups.h"
#include "base/utf8.h"
#include "clean_json.h"
#include "clean_text.h"
#include "git_timeouts.h"
#include "hint.h"
#include "output.h"
#include "pick.h"
#include "progress.h"
#include "roots.h"
#include "sorvane/clean/executor.h"
#include "sorvane/clean/log.h"
#include "sorvane/clean/process.h"
#include "sorvane/clean/trash.h"
#include "sorvane/detectors.h"
#include "sorvane/project_detectors.h"
#include "sorvane/projects/repo_status.h"
#include "sorvane/system/table.h"
#include "sorvane/worktree/gh.h"

namespace sorvane::cli::clean {

// Set by the first Ctrl-C and handed to the executor by address in run(). Nothing here resets it.
std::atomic<bool> STOP{false};

// exchange() returns the old value, so the first signal only raises the flag and the second finds
// it already set. That second one kills the running children and leaves with 130, which is 128
// plus SIGINT's 2. _exit skips exit handlers and static destructors, which must not run inside a
// signal handler.
void on_sigint(int) noexcept {
  if (STOP.exchange(true)) {
    engine::process::kill_active_command();
    // git re-checks and tool queries run in groups of their own too.
    sorvane::process::live_groups::kill_all();
    ::_exit(130);
  }
}

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt handler swaps STOP; it must not take a lock");

// run() recognises interrupted items by this prefix of their result message, so it has to stay in
// step with the wording the executor uses.
constexpr std::string_view kInterrupted = "not attempted: interrupted";

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The result is a view into the argument's storage and must not outlive it. Text of blanks only
// gives an empty view.
std::string_view trim(std::string_view s) {
  const char* ws = " \t\n\r\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Shares the lock with other writers to standard output, so lines don't interleave. A failed write
// is ignored: a closed pipe reported here doesn't stop a clean already under way.
void print_now(std::string_view text) {
  std::lock_guard<std::mutex> lock(output::stdout_lock());
  (void)output::write_all(1, text);
}

// The re-check's view of the GitHub client.
engine::recheck::GhClient gh_client(std::shared_ptr<const worktree::Gh> gh) {
  // Capturing the shared pointer by value keeps the client alive as long as a copy of this
  // callable exists.
  return [gh](const git::Git& g, const std::string& dir, const std::string& branch) {
    using Kind = engine::recheck::GhVerdict::Kind;
    const worktree::Verdict v = gh->verdict(g, dir, branch);
    engine::recheck::GhVerdict out;
    if (const auto* s = v.squashed()) {
      out.kind = Kind::SquashMerged;
      out.number = s->pr.number;
      out.url = s->pr.url;
    } else if (const auto* d = v.diverged()) {
      out.kind = Kind::MergedMoved;
      out.message = d->reason;
    } else if (const auto* f = v.failed()) {
      // A lookup that failed is kept apart from a plain "not merged", so the re-check can tell no
      // answer from a negative one.
      out.kind = Kind::Unavailable;
      out.message = f->message;
    } else {
      out.kind = Kind::NotMerged;
    }
    return out;
  };
}

// A project classified again just before its artifacts go, by the scan's rules.
engine::recheck::ProjectStatusFn project_status() {
  return [](const git::Git& g, const std::string& project, std::int64_t now_secs, std::uint32_t now_nanos,
            std::uint64_t dormant_days) -> Result<std::pair<Status, std::string>, std::string> {
    // The sum is made in nanoseconds and then cast to the system clock's own unit, which is
    // coarser on some platforms and wouldn't convert implicitly.
    const auto now = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(now_secs) +
                                                                        std::chrono::nanoseconds(now_nanos)));
    projects::Verdict v = projects::repo_status(g, project, now, dormant_days);
    return std::pair<Status, std::string>{v.status, std::move(v.reason)};
  };
}

// run() calls this only just before execution, so a Ctrl-C during the scan doesn't reach
// on_sigint.
void install_sigint() {
  struct sigaction sa {};
  sa.sa_handler = &on_sigint;
  sigemptyset(&sa.sa_mask);
  // Restarts interruptible system calls after the first Ctrl-C, so that they don't fail with EINTR
  // in the middle of an item.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
}

// One line from standard input, without its newline; end of input ends it.
Result<std::string, OsError> read_answer() {
  std::string line;
  char c = 0;
  for (;;) {
    // Reading one byte at a time leaves whatever follows the newline unread in standard input.
    ssize_t n = ::read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(OsError::last());
    // At end of input the text so far is the answer. With nothing typed that is "", which
    // confirms() takes as a no.
    if (n == 0 || c == '\n') return line;
    line += c;
  }
}

}  // namespace

// Only a whole y or yes counts, in either case and with blanks around it: " YES " is trimmed and
// lowered to "yes" and passes, while "", "yep" and "y y" don't.
bool confirms(std::string_view answer) {
  std::string a(trim(answer));
  for (char& c : a)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return a == "y" || a == "yes";
}

// Accepts plain decimal seconds with one optional plus sign: "+90" becomes "90" and goes to
// limit_from_secs as 90. Null, "", "+", "-5", "1.5" and "++5" all give nothing, and run() then
// leaves the executor's own timeout in place.
std::optional<std::chrono::milliseconds> clean_timeout(const char* value) {
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  std::string_view v(value);
  if (starts_with(v, "+")) v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  for (char c : v)
    if (c < '0' || c > '9') return std::nullopt;
  auto secs = parse_u64(v);
  if (!secs) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(sorvane::process::limit_from_secs(*secs));
}

// Without a scope flag all three scopes are chosen; naming one narrows the choice to what was
// named. --strip-artifacts counts as naming worktrees, so used alone it leaves artifacts and
// caches out.
engine::Selection selection_of(const CleanArgs& a) {
  engine::Selection s;
  if (a.worktrees || a.strip_artifacts) s.scopes.insert(engine::Scope::Worktrees);
  if (a.artifacts) s.scopes.insert(engine::Scope::Artifacts);
  if (a.caches) s.scopes.insert(engine::Scope::Caches);
  if (s.scopes.empty()) s.scopes = {engine::Scope::Worktrees, engine::Scope::Artifacts, engine::Scope::Caches};
  // The cheap tier is always included; a higher --tier adds to it and doesn't replace it.
  s.tiers.insert(Tier::Regenerable);
  if (a.tier == TierArg::RegenerableExpensive) s.tiers.insert(Tier::RegenerableExpensive);
  s.older_than_days = a.older_than;
  s.only = a.only;
  s.strip_artifacts = a.strip_artifacts;
  return s;
}

// An error return means the command itself couldn't go on. Items that failed or were interrupted
// still give a normal Output, with its failure flag set.
CommandResult run(const CleanArgs& a, const GlobalArgs& g) {
  // 1. Option checks before anything is scanned.
  if (a.permanent && !a.yes)
    return fail(errors::fail("needs_yes",
                             "--permanent deletes for good, so it needs --yes as well (it is never the default)",
                             "add --yes to delete permanently, or drop --permanent to use the Trash"));
  // Standard input and stderr are what matter for asking, because the answer is read from one and
  // the prompt written to the other. Standard output may be piped.
  const bool stdin_tty = output::is_terminal(0);
  const bool stderr_tty = output::is_terminal(2);
  if (a.interactive && !(stdin_tty && stderr_tty))
    return fail(errors::fail("needs_terminal", "--interactive needs a terminal (stdin and stderr must be a TTY)",
                             "run `sorvane clean` without -i for a dry run, then pick items with --only"));

  // 2. Home folder.
  const auto home = worktrees::home_dir();
  if (!home) return fail(ErrorChain(Error::no_home_dir()));
  const ui::PathShortener shortener(*home);

  // 3, 4. Selection and the stderr painter.
  const engine::Selection selection = selection_of(a);
  const ui::Painter err_painter(ui::color_enabled(g.no_color, stderr_tty));

  // 5. Detectors and roots.
  const bool project_scan =
      selection.scopes.count(engine::Scope::Worktrees) || selection.scopes.count(engine::Scope::Artifacts);
  std::vector<std::string> roots;
  DetectorList detectors;
  // For a caches-only run this block is skipped, so roots stays empty and a bad root argument
  // can't fail the run.
  if (project_scan) {
    auto resolved = worktrees::resolve_roots(a.roots, home);
    if (!resolved) return fail(ErrorChain(std::move(resolved).error()));
    roots = std::move(*resolved);
    for (auto& d : detectors::project_detectors())
      if (selection.scopes.count(engine::scope_of(d->category()))) detectors.push_back(std::move(d));
  }
  if (selection.scopes.count(engine::Scope::Caches))
    for (auto& d : system::detectors()) detectors.push_back(std::move(d));

  // 6. Progress.
  std::string label;
  for (const auto& r : roots) label += (label.empty() ? "" : ", ") + shortener.shorten(r);
  const std::unique_ptr<Reporter> reporter = Reporter::create(g.progress, label, err_painter);
  if (!project_scan && reporter) reporter->set_message("Checking caches, AI models, Docker, Xcode and editors");

  // 7. Scan.
  ScanContext ctx(roots, *home);
  ctx.dormant_after_days = a.days;
  // Clamps before narrowing. A depth of 4294967296 would otherwise wrap to 0 instead of meaning
  // practically unlimited.
  ctx.max_depth = static_cast<std::uint32_t>(std::min<std::size_t>(a.depth, UINT32_MAX));
  ctx.use_gh = !(a.net.no_gh || a.net.offline);
  ctx.progress = &progress_sink(reporter.get());
  ScanRun scan = detectors::run(detectors, ctx);
  if (reporter) reporter->finish_and_clear();

  // 8. Failed detectors.
  if (scan.all_failed()) {
    // The first recorded error stands for the whole run; the general message below serves when no
    // run carries one.
    for (auto& r : scan.runs)
      if (r.error) return fail(ErrorChain(std::move(*r.error)));
    return fail(errors::fail("all_detectors_failed", "every detector failed",
                             "check that the folders exist and that `git --version` works; `sorvane caches` checks "
                             "the machine-wide part on its own"));
  }
  // With only some detectors failed, the run goes on with what the others found.
  for (const auto& r : scan.runs)
    if (r.error) Reporter::warn(reporter.get(), err_painter, r.id + " scan failed: " + ErrorChain(*r.error).text());
  for (const auto& m : scan.report.skipped.missing_roots)
    Reporter::warn(reporter.get(), err_painter, "skipping " + lossy_utf8(m) + " (not a folder)");
  if (scan.scan) warn_git_timeouts(reporter.get(), err_painter, shortener, scan.scan->git_timeouts);

  // 9. Plan. The checklist also offers the costly tier, unticked.
  engine::PlanOptions options;
  // The plan uses the scan's clock, so an item's age is judged against the same moment in both.
  options.now = ctx.now;
  options.permanent = a.permanent;
  options.keep_nested = a.interactive;
  // Only this copy is widened for the checklist. The user's own selection stays as it was, because
  // the picker, the held items and the JSON still need it.
  engine::Selection plan_selection = selection;
  if (a.interactive) plan_selection.tiers.insert(Tier::RegenerableExpensive);
  engine::Plan plan = engine::plan(scan.report.findings, plan_selection, options);

  // 10. Standard-output painter.
  const bool stdout_tty = output::is_terminal(1);
  const ui::Painter out_painter(ui::color_enabled(g.no_color, stdout_tty));

  PlanTextOptions text_options;
  text_options.expensive = a.tier == TierArg::RegenerableExpensive;
  text_options.only_patterns = a.only.size();
  text_options.strip_artifacts = a.strip_artifacts;
  // These lambdas capture the plan by reference and render it as it stands when they are called,
  // not as it is here.
  auto dry_text = [&] { return render_plan(plan, text_options, out_painter, shortener); };
  const std::vector<std::string>& scanned_roots = scan.report.scanned_roots;
  auto dry_json = [&] { return json_doc(scanned_roots, a.days, selection, plan, nullptr, std::nullopt); };

  // 11, 12. What to do with the plan.
  bool ask = false;
  if (!a.interactive) {
    // --yes with something to do skips the prompt and goes on to execution. An empty plan ends in
    // dry output even with --yes, and --json without --yes prints the plan and never asks. A plain
    // `sorvane clean` asks only on a terminal.
    if (a.yes && !plan.items.empty()) ask = false;
    else if (a.json) return Output{dry_json(), false};
    else if (plan.items.empty()) return Output{dry_text(), false};
    else if (stdin_tty && stderr_tty) ask = true;
    else return Output{dry_text(), false};
  } else {
    const auto held = engine::held_for_review(scan.report.findings, selection, ctx.now);
    if (plan.items.empty()) return Output{dry_text() + pick::held_lines(held, out_painter, shortener), false};
    auto picked = pick::run(pick::Picker(plan, held, shortener, selection), err_painter);
    if (!picked)
      return fail(errors::fail("picker", "the interactive picker failed: " + picked.error().text(),
                               "run without -i and choose items with --only"));
    // The outer result says whether the picker worked, the inner one whether it returned a choice.
    // No choice ends the run without changes and isn't a failure.
    if (!*picked) return Output{nothing_changed(out_painter), false};
    plan = plan.subset(**picked, selection.tiers);
    if (plan.items.empty()) return Output{nothing_changed(out_painter, "Nothing selected."), false};
    // The checklist is followed by the prompt even when --yes was given.
    ask = true;
  }

  // 13. Prompt.
  if (ask) {
    PlanTextOptions shown = text_options;
    shown.executing = true;
    // When standard output is redirected, the plan goes to stderr beside the prompt, so the user
    // sees what is being confirmed.
    if (stdout_tty) print_now(render_plan(plan, shown, out_painter, shortener));
    else output::to_stderr(render_plan(plan, shown, err_painter, shortener));
    output::to_stderr("\n  " + err_painter.paint("Proceed? [y/N]", ui::style::bold()) + " ");
    auto answer = read_answer();
    if (!answer) return fail(ErrorChain(IoError{answer.error()}));
    if (!confirms(*answer)) return Output{nothing_changed(out_painter), false};
  }

  // 14. Execution set-up.
  const char* state = std::getenv("XDG_STATE_HOME");
  const std::string log_path =
      engine::default_log_path(*home, state ? std::optional<std::string_view>(state) : std::nullopt);
  // Opened before anything is touched: if the log can't be written, the run ends with nothing
  // changed.
  auto opened = engine::ActionLog::open(log_path);
  if (!opened)
    return fail(errors::fail(
        "action_log",
        fmt::format("could not open the action log {}: {}; nothing was changed", lossy_utf8(log_path),
                    opened.error().text()),
        "make sure that folder is writable (or set XDG_STATE_HOME to another folder)"));
  const char* actor = std::getenv("SORVANE_ACTOR");
  // An actor name that isn't valid UTF-8 is left out of the log and doesn't stop the run.
  const engine::ActionLog log =
      std::move(*opened).with_actor(actor && is_valid_utf8(actor) ? std::optional<std::string_view>(actor) : std::nullopt);

  const char* trash_dir = std::getenv("SORVANE_TRASH_DIR");
  // Only an absolute path selects the folder trash; unset, empty or relative values fall back to
  // the system Trash. The summary needs the same flag later.
  const bool folder_trash = trash_dir && trash_dir[0] == '/';
  std::unique_ptr<engine::Trasher> trasher;
  if (folder_trash) trasher = std::make_unique<engine::DirTrash>(trash_dir);
  else trasher = std::make_unique<engine::SystemTrash>();

  // The trasher and the log are passed by reference and address, so both are declared first and
  // outlive the executor.
  engine::Executor executor(*trasher, *home, &log);
  executor.dormant_days = a.days;
  executor.project_status = project_status();
  if (!(a.net.no_gh || a.net.offline))
    if (auto gh = worktree::Gh::from_process()) executor.gh = gh_client(std::make_shared<const worktree::Gh>(std::move(*gh)));
  if (auto limit = clean_timeout(std::getenv("SORVANE_CLEAN_TIMEOUT_SECS"))) executor.command_timeout = *limit;

  // A prompted run has already shown its plan, so a blank line is enough; an unprompted text run
  // gets a header.
  if (ask) print_now("\n");
  else if (!a.json) print_now(render_header(plan.items.size(), plan.permanent, out_painter));

  install_sigint();
  executor.interrupt = &STOP;
  const JsonProgress* events = reporter ? reporter->json() : nullptr;
  // Sent before the first item event, so a reader knows the totals in advance.
  if (events) events->plan(plan.items.size(), plan.planned_bytes);

  // 15. Execute.
  const std::size_t total = plan.items.size();
  auto on_item = [&](std::size_t index, const engine::PlanItem& item, const engine::ItemResult& result) {
    if (!a.json) print_now(item_lines(item, result, out_painter, shortener));
    if (events) events->item(index, total, lossy_utf8(item.id), result_json(result));
  };
  auto results = executor.execute(plan, on_item);
  if (!results) return fail(ErrorChain(std::move(results).error()));

  // 16. After execution.
  bool interrupted = false;
  bool failed = false;
  std::uint64_t freed = 0;
  for (const auto& r : *results) {
    // Judged from the results and not from STOP: a Ctrl-C during the last item leaves nothing
    // unattempted, so that run doesn't count as interrupted.
    interrupted |= starts_with(r.message, kInterrupted);
    failed |= r.outcome == engine::Outcome::Failed;
    freed = saturating_add(freed, r.freed_bytes);
  }
  if (interrupted) {
    Reporter::warn(reporter.get(), err_painter, "interrupted: stopped after the current item");
    // An interrupted run reports failure even if each item it did attempt succeeded.
    failed = true;
  }
  if (a.json) return Output{json_doc(scanned_roots, a.days, selection, plan, &*results, log_path), failed};
  std::string text = render_summary(plan.items, *results, folder_trash, log_path, out_painter, shortener);
  if (!failed && freed > 0 && hint::enabled_now(a.json, g.progress)) text += hint::line(out_painter);
  return Output{std::move(text), failed};
}

// Requires a command that holds CleanArgs: dereferencing an empty optional is undefined, and
// std::get throws for another alternative.
CommandResult command(const Cli& cli) { return run(std::get<CleanArgs>(*cli.command), cli.global); }

}  // namespace sorvane::cli::clean
