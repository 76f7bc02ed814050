/*
 * Turns the clean options into a selection, scans with the matching detectors, builds a plan and,
 * once a gate lets it through, executes it item by item. The gate may end the command early with a
 * dry run, a JSON document or an unchanged result, so the action log, the trash and the signal
 * handlers are set up only after it. While items run, the signal handler and the executor share
 * the run context's stop flag: the first interrupt asks for a stop, and a second one kills the
 * running commands and exits. Item results are then folded into a summary or JSON document and a
 * failed flag.
 */
#include "commands/clean.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/parse_int.h"
#include "base/process/deadline.h"
#include "base/process/live_groups.h"
#include "base/process/signals.h"
#include "base/utf8.h"
#include "base/write_all.h"
#include "commands/run_context.h"
#include "pick/pick.h"
#include "report/clean_json.h"
#include "report/clean_text.h"
#include "report/git_timeouts.h"
#include "report/roots.h"
#include "sorvane/clean/executor.h"
#include "sorvane/clean/log.h"
#include "sorvane/clean/process.h"
#include "sorvane/clean/trash.h"
#include "sorvane/detectors.h"
#include "sorvane/project_detectors.h"
#include "sorvane/projects/repo_status.h"
#include "sorvane/system/table.h"
#include "sorvane/worktree/gh.h"
#include "term/hint.h"
#include "term/output.h"
#include "term/progress.h"

namespace sorvane::cli::commands::clean {

namespace {

// The stop flag of the cleanup executing now; while none runs, an interrupt
// is counted here so that the second still ends the process.
std::atomic<std::atomic<bool>*> g_active_stop{nullptr};
// Nothing here resets this flag, so after one ending signal outside a cleanup, the next one other
// than a hang-up ends the process.
std::atomic<bool> g_idle_stop{false};

}  // namespace

// The exchange returns the previous value, which tells a first signal from a later one without a
// lock. The first only sets the flag; a later one kills the child process groups and exits with
// 128 plus the signal number, so a second Ctrl-C (SIGINT, 2) gives 130. A repeated hang-up never
// forces the exit, but a hang-up followed by SIGINT does. Code added here must be
// async-signal-safe, which is why it calls _exit and not exit.
void on_ending_signal(int sig) noexcept {
  std::atomic<bool>* active = g_active_stop.load();
  std::atomic<bool>& stop = active ? *active : g_idle_stop;
  if (stop.exchange(true) && sig != SIGHUP) {
    ::sorvane::clean::process::kill_active_command();
    // git re-checks and tool queries run in groups of their own too.
    sorvane::process::live_groups::kill_all();
    ::_exit(128 + sig);
  }
}

namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<std::atomic<bool>*>::is_always_lock_free,
              "the interrupt handler reads and swaps the stop flag; it must not take a lock");

// summarize treats the run as interrupted when an item's message starts with this text, so it has
// to stay in step with the wording in the results.
constexpr std::string_view kInterrupted = "not attempted: interrupted";

// Holds the shared stdout lock for the whole write, so the text isn't mixed with output from
// others that take it. A failed write is ignored: losing the output doesn't stop a cleanup that is
// under way.
void print_now(std::string_view text) {
  std::lock_guard<std::mutex> lock(term::stdout_lock());
  (void)write_all(1, text);
}

// The re-check's view of the GitHub client.
::sorvane::clean::recheck::GhClient gh_client(std::shared_ptr<const worktree::Gh> gh) {
  // The shared pointer is captured by value, so the client lives as long as any copy of this
  // callback, even after configure returns.
  return [gh](const git::Git& g, const std::string& dir, const std::string& branch) {
    using Kind = ::sorvane::clean::recheck::GhVerdict::Kind;
    const worktree::Verdict v = gh->verdict(g, dir, branch);
    ::sorvane::clean::recheck::GhVerdict out;
    if (const auto* s = v.squashed()) {
      out.kind = Kind::SquashMerged;
      out.number = s->pr.number;
      out.url = s->pr.url;
    } else if (const auto* d = v.diverged()) {
      out.kind = Kind::MergedMoved;
      out.message = d->reason;
    } else if (const auto* f = v.failed()) {
      out.kind = Kind::Unavailable;
      out.message = f->message;
    } else {
      // Reached only when the verdict is neither squashed, diverged nor failed. A failed lookup is
      // kept apart as Unavailable, so a missing answer isn't mistaken for "not merged".
      out.kind = Kind::NotMerged;
    }
    return out;
  };
}

// A project classified again just before its artifacts go, by the scan's rules.
::sorvane::clean::recheck::ProjectStatusFn project_status() {
  return [](const git::Git& g, const std::string& project, std::int64_t now_secs, std::uint32_t now_nanos,
            std::uint64_t dormant_days) -> Result<std::pair<Status, std::string>, std::string> {
    // The time arrives as whole seconds plus nanoseconds and is joined into one time point, cut to
    // the system clock's own precision.
    const auto now = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(now_secs) +
                                                                        std::chrono::nanoseconds(now_nanos)));
    projects::Verdict v = projects::repo_status(g, project, now, dormant_days);
    return std::pair<Status, std::string>{v.status, std::move(v.reason)};
  };
}

// A signal ignored by whoever started us stays ignored: under nohup a hang-up
// must not stop the cleanup.
void install_ending_signals() {
  for (const int sig : sorvane::process::kEndingSignals) {
    struct sigaction old {};
    // The current action is read first, without changing it. A signal that can't be queried is
    // skipped in the same way as an ignored one.
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = &on_ending_signal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets interrupted system calls such as reads resume where the system supports it,
    // so a stop is noticed through the flag and not through calls failing with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
  }
}

// One line from standard input, without its newline; end of input ends it.
Result<std::string, OsError> read_answer() {
  std::string line;
  char c = 0;
  for (;;) {
    ssize_t n = ::read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(OsError::last());
    if (n == 0 || c == '\n') return line;
    line += c;
  }
}

}  // namespace

// Ignores surrounding ASCII whitespace and letter case, so " YES " confirms, while an empty answer
// or "yep" does not.
bool confirms(std::string_view answer) {
  std::string a(trim_ascii(answer));
  for (char& c : a)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return a == "y" || a == "yes";
}

// Accepts digits with at most one leading plus: "+30" is read as 30, while "", "-5", "1.5" and
// "++5" give nothing, as does a number parse_u64 rejects. With no value, configure leaves the
// executor's own timeout in place.
std::optional<std::chrono::milliseconds> clean_timeout(const char* value) {
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  std::string_view v(value);
  if (v.starts_with("+")) v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  for (char c : v)
    if (c < '0' || c > '9') return std::nullopt;
  auto secs = parse_u64(v);
  if (!secs) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(sorvane::process::limit_from_secs(*secs));
}

::sorvane::clean::Selection selection_of(const CleanArgs& a) {
  ::sorvane::clean::Selection s;
  // Stripping artifacts works on worktrees, so that option selects the worktree scope even without
  // the worktrees flag.
  if (a.worktrees || a.strip_artifacts) s.scopes.insert(::sorvane::clean::Scope::Worktrees);
  if (a.artifacts) s.scopes.insert(::sorvane::clean::Scope::Artifacts);
  if (a.caches) s.scopes.insert(::sorvane::clean::Scope::Caches);
  // Naming no scope selects all three, but naming one excludes the others: with caches alone, no
  // project is scanned.
  if (s.scopes.empty())
    s.scopes = {::sorvane::clean::Scope::Worktrees, ::sorvane::clean::Scope::Artifacts,
                ::sorvane::clean::Scope::Caches};
  // The cheap tier is always included and the costly one only on request. Tier::Review is never
  // added, so such findings can't enter the plan through the selection's tiers.
  s.tiers.insert(Tier::Regenerable);
  if (a.tier == TierArg::RegenerableExpensive) s.tiers.insert(Tier::RegenerableExpensive);
  s.older_than_days = a.older_than;
  s.only = a.only;
  s.strip_artifacts = a.strip_artifacts;
  return s;
}

namespace {

// Every step below either hands the command its result or lets it go on.
struct Step {
  std::optional<CommandResult> done;
};

// The option checks made before anything is scanned.
std::optional<ErrorChain> check_options(const CleanArgs& a, bool stdin_tty, bool stderr_tty) {
  if (a.permanent && !a.yes)
    return errors::fail("needs_yes",
                        "--permanent deletes for good, so it needs --yes as well (it is never the default)",
                        "add --yes to delete permanently, or drop --permanent to use the Trash");
  if (a.interactive && !(stdin_tty && stderr_tty))
    return errors::fail("needs_terminal", "--interactive needs a terminal (stdin and stderr must be a TTY)",
                        "run `sorvane clean` without -i for a dry run, then pick items with --only");
  return std::nullopt;
}

bool scans_projects(const ::sorvane::clean::Selection& selection) {
  return selection.scopes.count(::sorvane::clean::Scope::Worktrees) ||
         selection.scopes.count(::sorvane::clean::Scope::Artifacts);
}

// The detectors of the selected scopes, in the order the scan reports them.
DetectorList selected_detectors(const ::sorvane::clean::Selection& selection, const Detectors& source) {
  DetectorList list;
  if (scans_projects(selection))
    for (auto& d : source.project())
      if (selection.scopes.count(::sorvane::clean::scope_of(d->category()))) list.push_back(std::move(d));
  if (selection.scopes.count(::sorvane::clean::Scope::Caches))
    for (auto& d : source.system()) list.push_back(std::move(d));
  return list;
}

// Runs the detectors; every detector failing fails the command, a few failing
// are warnings.
Result<ScanRun, ErrorChain> scan_findings(const DetectorList& list, RunContext& ctx) {
  auto ran = run_detectors(list, ctx);
  if (!ran) return ran;
  ScanRun& scan = *ran;
  // When everything failed, the first recorded error is moved out and becomes the command's error;
  // the general message below covers the case where no run holds one.
  if (scan.all_failed()) {
    for (auto& r : scan.runs)
      if (r.error) return fail(ErrorChain(std::move(*r.error)));
    return fail(errors::fail("all_detectors_failed", "every detector failed",
                             "check that the folders exist and that `git --version` works; `sorvane caches` checks "
                             "the machine-wide part on its own"));
  }
  // Some detectors succeeded here, so the errors are copied into warnings and stay in the scan,
  // and the plan is built from the findings that did arrive.
  for (const auto& r : scan.runs)
    if (r.error) ctx.warn(r.id + " scan failed: " + ErrorChain(*r.error).text());
  for (const auto& m : scan.report.skipped.missing_roots) ctx.warn("skipping " + lossy_utf8(m) + " (not a folder)");
  if (scan.scan) report::warn_git_timeouts(ctx.reporter.get(), ctx.err, ctx.shortener, scan.scan->git_timeouts);
  return ran;
}

// The checklist also offers the costly tier, unticked.
::sorvane::clean::Plan make_plan(const CleanArgs& a, const ::sorvane::clean::Selection& selection,
                                 const ScanRun& scan, std::int64_t now) {
  ::sorvane::clean::PlanOptions options;
  options.now = now;
  options.permanent = a.permanent;
  options.keep_nested = a.interactive;
  ::sorvane::clean::Selection plan_selection = selection;
  // Only this copy is widened. The caller's selection keeps the tiers the user asked for, and the
  // gate later uses it for the held items and for the picked subset.
  if (a.interactive) plan_selection.tiers.insert(Tier::RegenerableExpensive);
  return ::sorvane::clean::plan(scan.report.findings, plan_selection, options);
}

// What stands between the plan and its execution: the dry run, the JSON
// document, the checklist or the prompt. Sets `ask` when the user is asked.
struct Gate {
  const CleanArgs& a;
  const ::sorvane::clean::Selection& selection;
  const ScanRun& scan;
  const RunContext& ctx;
  const term::Painter& out_painter;
  const report::PlanTextOptions& text_options;
  bool stdin_tty = false;
  bool stderr_tty = false;

  std::string dry_text(const ::sorvane::clean::Plan& plan) const {
    return report::render_plan(plan, text_options, out_painter, ctx.shortener);
  }
  std::string dry_json(const ::sorvane::clean::Plan& plan) const {
    return report::json_doc(scan.report.scanned_roots, a.days, selection, plan, nullptr, std::nullopt);
  }

  // May replace the plan with the picked subset, so the caller must use the plan as it stands
  // afterwards. Returning an empty step means go on, with `ask` telling whether confirm must run
  // first.
  Step choose(::sorvane::clean::Plan& plan, bool& ask) const {
    ask = false;
    if (!a.interactive) {
      // The order of these tests matters. A yes with items to clean goes ahead even with JSON
      // output; without it, JSON gives the dry-run document before any prompt is considered. An
      // empty plan ends here, and the prompt appears only if stdin and stderr are terminals, so a
      // piped run without yes stays a dry run.
      if (a.yes && !plan.items.empty()) ask = false;
      else if (a.json) return {Output{dry_json(plan), false}};
      else if (plan.items.empty()) return {Output{dry_text(plan), false}};
      else if (stdin_tty && stderr_tty) ask = true;
      else return {Output{dry_text(plan), false}};
      return {};
    }
    // Held items are worked out from the original selection, and they are shown even when the plan
    // is empty, so the user learns what was kept back.
    const auto held = ::sorvane::clean::held_for_review(scan.report.findings, selection, ctx.scan.now);
    if (plan.items.empty()) return {Output{dry_text(plan) + pick::held_lines(held, out_painter, ctx.shortener), false}};
    auto picked = pick::run(pick::Picker(plan, held, ctx.shortener, selection), ctx.err);
    if (!picked)
      return {fail(errors::fail("picker", "the interactive picker failed: " + picked.error().text(),
                                "run without -i and choose items with --only"))};
    // The picker has three outcomes: an error, no choice at all, and a set of chosen items. The
    // last may still leave an empty plan, which gets its own message below.
    if (!*picked) return {Output{report::nothing_changed(out_painter), false}};
    plan = plan.subset(**picked, selection.tiers);
    if (plan.items.empty()) return {Output{report::nothing_changed(out_painter, "Nothing selected."), false}};
    // The checklist is always followed by the prompt, even when yes was given.
    ask = true;
    return {};
  }

  // Shows the plan and asks "Proceed?"; anything but yes changes nothing.
  Step confirm(const ::sorvane::clean::Plan& plan, bool stdout_tty) const {
    report::PlanTextOptions shown = text_options;
    shown.executing = true;
    // If stdout is redirected the plan goes to stderr, painted for that stream, so the user still
    // sees what the question is about and the redirected output stays free of it.
    if (stdout_tty) print_now(report::render_plan(plan, shown, out_painter, ctx.shortener));
    else term::to_stderr(report::render_plan(plan, shown, ctx.err, ctx.shortener));
    term::to_stderr("\n  " + ctx.err.paint("Proceed? [y/N]", term::style::bold()) + " ");
    auto answer = read_answer();
    // A read error ends the command with that error and is never taken as an answer.
    if (!answer) return {fail(ErrorChain(IoError{answer.error()}))};
    if (!confirms(*answer)) return {Output{report::nothing_changed(out_painter), false}};
    return {};
  }
};

// The action log under XDG_STATE_HOME (or the home folder's default), with
// the actor SORVANE_ACTOR names.
Result<::sorvane::clean::ActionLog, ErrorChain> open_log(const std::string& home, std::string& log_path) {
  const char* state = std::getenv("XDG_STATE_HOME");
  log_path = ::sorvane::clean::default_log_path(home, state ? std::optional<std::string_view>(state) : std::nullopt);
  auto opened = ::sorvane::clean::ActionLog::open(log_path);
  if (!opened)
    return fail(errors::fail(
        "action_log",
        fmt::format("could not open the action log {}: {}; nothing was changed", lossy_utf8(log_path),
                    opened.error().text()),
        "make sure that folder is writable (or set XDG_STATE_HOME to another folder)"));
  const char* actor = std::getenv("SORVANE_ACTOR");
  return std::move(*opened).with_actor(actor && is_valid_utf8(actor) ? std::optional<std::string_view>(actor)
                                                                     : std::nullopt);
}

// SORVANE_TRASH_DIR (absolute) is a folder trash; otherwise the system's.
std::unique_ptr<::sorvane::clean::Trasher> make_trasher(bool& folder_trash) {
  const char* trash_dir = std::getenv("SORVANE_TRASH_DIR");
  // A relative or empty value is ignored and the system trash is used, since a relative folder
  // would depend on where the command was started. The flag is handed back for the wording of the
  // summary.
  folder_trash = trash_dir && trash_dir[0] == '/';
  if (folder_trash) return std::make_unique<::sorvane::clean::DirTrash>(trash_dir);
  return std::make_unique<::sorvane::clean::SystemTrash>();
}

// The GitHub callback stays unset when lookups are turned off or no client can be made. The
// executor gets a pointer to the context's stop flag, so the context must outlive it.
void configure(::sorvane::clean::Executor& executor, const CleanArgs& a, const RunContext& ctx) {
  executor.dormant_days = a.days;
  executor.project_status = project_status();
  if (!(a.net.no_gh || a.net.offline))
    if (auto gh = worktree::Gh::from_process()) executor.gh = gh_client(std::make_shared<const worktree::Gh>(std::move(*gh)));
  if (auto limit = clean_timeout(std::getenv("SORVANE_CLEAN_TIMEOUT_SECS"))) executor.command_timeout = *limit;
  executor.interrupt = &ctx.stop;
}

// Points the interrupt handler at this run's stop flag while it executes.
class ActiveStop {
 public:
  // Takes the address of the flag, which must outlive this object. Clearing the pointer in the
  // destructor also covers early returns; the handler would otherwise write to a dead flag.
  explicit ActiveStop(std::atomic<bool>& stop) { g_active_stop.store(&stop); }
  ~ActiveStop() { g_active_stop.store(nullptr); }
  ActiveStop(const ActiveStop&) = delete;
  ActiveStop& operator=(const ActiveStop&) = delete;
};

// The summary (or the final JSON document); interrupted or failed items make
// the exit status 1.
Output summarize(const CleanArgs& a, const GlobalArgs& g, const RunContext& ctx, const ScanRun& scan,
                 const ::sorvane::clean::Selection& selection, const ::sorvane::clean::Plan& plan,
                 const std::vector<::sorvane::clean::ItemResult>& results, const std::string& log_path,
                 bool folder_trash, const term::Painter& out_painter) {
  bool interrupted = false;
  bool failed = false;
  std::uint64_t freed = 0;
  // Interruption is recognised by message prefix and failure by outcome, since an item that was
  // never attempted need not count as failed. Freed bytes saturate.
  for (const auto& r : results) {
    interrupted |= r.message.starts_with(kInterrupted);
    failed |= r.outcome == ::sorvane::clean::Outcome::Failed;
    freed = saturating_add(freed, r.freed_bytes);
  }
  if (interrupted) {
    ctx.warn("interrupted: stopped after the current item");
    failed = true;
  }
  if (a.json)
    return Output{report::json_doc(scan.report.scanned_roots, a.days, selection, plan, &results, log_path), failed};
  std::string text = report::render_summary(plan.items, results, folder_trash, log_path, out_painter, ctx.shortener);
  // The hint follows only a run in which nothing failed and some space was freed.
  if (!failed && freed > 0 && term::hint_enabled_now(a.json, g.progress)) text += term::hint_line(out_painter);
  return Output{std::move(text), failed};
}

}  // namespace

CommandResult run(const CleanArgs& a, const GlobalArgs& g, const Detectors& source) {
  const bool stdin_tty = term::is_terminal(0);
  const bool stderr_tty = term::is_terminal(2);
  // Comes before the home lookup and the scan, so a bad combination of options costs no scanning
  // time.
  if (auto bad = check_options(a, stdin_tty, stderr_tty)) return fail(std::move(*bad));

  const auto home = report::home_dir();
  if (!home) return fail(ErrorChain(Error::no_home_dir()));

  const ::sorvane::clean::Selection selection = selection_of(a);
  const bool project_scan = scans_projects(selection);
  std::vector<std::string> roots;
  // Roots are resolved only if a project scope is selected, so a cache-only run can't fail over a
  // project folder.
  if (project_scan) {
    auto resolved = report::resolve_roots(a.roots, home);
    if (!resolved) return fail(ErrorChain(std::move(resolved).error()));
    roots = std::move(*resolved);
  }
  const DetectorList detectors = selected_detectors(selection, source);
  RunContext ctx(g, home,
                           {std::move(roots), a.days, a.depth, !(a.net.no_gh || a.net.offline),
                            project_scan ? std::string_view() : kCachesMessage});

  auto scanned = scan_findings(detectors, ctx);
  if (!scanned) return fail(std::move(scanned).error());
  const ScanRun& scan = *scanned;
  ::sorvane::clean::Plan plan = make_plan(a, selection, scan, ctx.scan.now);

  const bool stdout_tty = term::is_terminal(1);
  const term::Painter out_painter(term::color_enabled(g.no_color, stdout_tty));
  report::PlanTextOptions text_options;
  text_options.expensive = a.tier == TierArg::RegenerableExpensive;
  text_options.only_patterns = a.only.size();
  text_options.strip_artifacts = a.strip_artifacts;
  const Gate gate{a, selection, scan, ctx, out_painter, text_options, stdin_tty, stderr_tty};
  bool ask = false;
  // A finished step returns from here, before the log is opened or a signal handler installed, so
  // dry runs and cancelled choices leave both alone.
  if (Step s = gate.choose(plan, ask); s.done) return std::move(*s.done);
  if (ask)
    if (Step s = gate.confirm(plan, stdout_tty); s.done) return std::move(*s.done);

  std::string log_path;
  auto log = open_log(*home, log_path);
  if (!log) return fail(std::move(log).error());
  bool folder_trash = false;
  // The trash and the log are declared before the executor that refers to them, so they are
  // destroyed after it.
  const auto trasher = make_trasher(folder_trash);
  ::sorvane::clean::Executor executor(*trasher, *home, &*log);
  configure(executor, a, ctx);

  // After a prompt the plan has already been shown, so only a blank line separates it from the
  // item lines. JSON output gets no header because stdout must hold the document alone.
  if (ask) print_now("\n");
  else if (!a.json) print_now(report::render_header(plan.items.size(), plan.permanent, out_painter));

  install_ending_signals();
  // Declared after the context, so it is destroyed first and the handler lets go of the stop flag
  // before the flag itself goes away.
  const ActiveStop active(ctx.stop);
  const term::JsonProgress* events = ctx.reporter ? ctx.reporter->json() : nullptr;
  if (events) events->plan(plan.items.size(), plan.planned_bytes);

  const std::size_t total = plan.items.size();
  // Called by the executor with each result, so progress shows as it happens. The text lines and
  // the JSON progress events are independent: either, both or neither may be on.
  auto on_item = [&](std::size_t index, const ::sorvane::clean::PlanItem& item,
                     const ::sorvane::clean::ItemResult& result) {
    if (!a.json) print_now(report::item_lines(item, result, out_painter, ctx.shortener));
    if (events) events->item(index, total, lossy_utf8(item.id), report::result_json(result));
  };
  auto results = executor.execute(plan, on_item);
  // This is an error of the execution as a whole; failures of single items arrive inside the
  // results and reach the exit status through summarize.
  if (!results) return fail(ErrorChain(std::move(results).error()));
  return summarize(a, g, ctx, scan, selection, plan, *results, log_path, folder_trash, out_painter);
}

// Supplies the default detectors; run takes them as a parameter, so another caller can pass its
// own source.
CommandResult command(const cli_tree::Cli& cli) {
  return run(std::get<CleanArgs>(*cli.command), cli.global, Detectors{});
}

}  // namespace sorvane::cli::commands::clean
