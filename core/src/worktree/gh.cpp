/*
 * Asks the gh command whether a worktree's branch was already merged through a pull request, which
 * plain ancestry misses after a squash merge. For each worktree, verdict turns a git remote into a
 * host/owner/repo spec, fetches the repository's facts and merged pull requests, keeps the
 * relevant ones and compares the chosen one with HEAD. verdicts runs this over many worktrees on a
 * small thread pool. The threads share a State with cached answers and the hosts that failed, so
 * worktrees of one repository cost few gh calls.
 */
#include "sorvane/worktree/gh.h"

#include <fmt/format.h>

#include <exception>
#include <future>

#include "base/parse_int.h"
#include "base/thread_pool.h"
#include "base/utf8.h"

namespace sorvane::worktree {
namespace {

using system::tools::EnvMap;
using system::tools::Tools;

// Forced over the user's environment: a scan must never prompt, page, nag
// about updates, colour its output or report telemetry.
constexpr std::pair<const char*, const char*> kGhVars[] = {
    {"GH_PROMPT_DISABLED", "1"},
    {"GH_NO_UPDATE_NOTIFIER", "1"},
    {"GH_NO_EXTENSION_UPDATE_NOTIFIER", "1"},
    {"GH_SPINNER_DISABLED", "1"},
    {"GH_PAGER", "cat"},
    {"PAGER", "cat"},
    {"NO_COLOR", "1"},
    {"CLICOLOR", "0"},
    {"DO_NOT_TRACK", "1"},
};

// Bounds how many worktrees are worked on at once, and with them the gh processes verdicts has
// running.
constexpr std::size_t kGhThreads = 4;

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Limits names to ASCII letters, digits, ".", "-" and "_". A leading "-" passes, so whoever puts
// the name first in an argument has to test for that.
bool is_safe_name(std::string_view s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (const char c : s)
    if (!is_ascii_alnum(c) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

// Changes ASCII letters alone, so the result does not depend on the locale.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::string after_last_at(std::string_view s) {
  const auto at = s.rfind('@');
  return std::string(at == std::string_view::npos ? s : s.substr(at + 1));
}

std::vector<std::string> nonempty_lines(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    // Without a newline nl is npos, and substr then takes the whole rest as the last line.
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!line.empty()) out.emplace_back(line);
  }
  return out;
}

// Gives null for a missing key and also when j is no object, so lookups can be chained over
// unexpected JSON. The pointer leads into j and is valid while j lives.
const Json* member(const Json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  const auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

const std::string* string_member(const Json& j, const char* key) {
  const Json* m = member(j, key);
  return m && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

std::string unreachable(std::string_view host) {
  return fmt::format("gh could not reach {} (signed in? online?)", host);
}

}  // namespace

Json to_json(const MergedPr& pr) {
  Json j = Json::object();
  j["number"] = pr.number;
  j["url"] = pr.url;
  return j;
}

// Failed and empty verdicts give none here, so a caller must read a failure's message from the
// verdict itself.
std::optional<std::string> Verdict::reason() const {
  if (const auto* s = squashed()) return fmt::format("clean, squash-merged in PR #{}", s->pr.number);
  if (const auto* d = diverged()) return d->reason;
  return std::nullopt;
}

namespace gh {

// Takes full object ids: 40 hex digits for SHA-1 or 64 for SHA-256. Abbreviated ids and empty
// output are refused, which lets verdict skip a separate success check.
bool is_sha(std::string_view text) {
  if (text.size() != 40 && text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::optional<std::string> parse_remote(std::string_view url) {
  std::string host;
  std::string_view path;
  if (const auto sep = url.find("://"); sep != std::string_view::npos) {
    const auto scheme = url.substr(0, sep);
    if (scheme != "ssh" && scheme != "git" && scheme != "http" && scheme != "https" && scheme != "git+ssh" &&
        scheme != "ssh+git")
      return std::nullopt;
    const auto rest = url.substr(sep + 3);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    // Only what follows the last "@" is kept: user names and passwords in the
    // URL must never reach a message.
    host = after_last_at(rest.substr(0, slash));
    // Drops a port, as in "github.com:22".
    if (const auto colon = host.find(':'); colon != std::string::npos) host.resize(colon);
    path = rest.substr(slash + 1);
  } else {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto before = url.substr(0, colon);
    // Git reads a slash before the first colon as a local path, so "./a:b" is not a host.
    if (before.empty() || before.find('/') != std::string_view::npos) return std::nullopt;
    path = url.substr(colon + 1);
    if (path.starts_with('/')) return std::nullopt;
    host = after_last_at(before);
  }
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  // Done after the slashes are trimmed; in the other order "app.git/" would keep its ending.
  if (path.ends_with(".git")) path.remove_suffix(4);
  const auto slash = path.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto owner = path.substr(0, slash);
  const auto repo = path.substr(slash + 1);
  if (repo.find('/') != std::string_view::npos) return std::nullopt;
  // The repository operand is passed to gh as it is: one that began with "-"
  // would be read as an option.
  if (!is_safe_name(host) || host.starts_with('-') || !is_safe_name(owner) || !is_safe_name(repo))
    return std::nullopt;
  // Host names ignore case, and the spec is a cache key, so one spelling avoids repeated calls.
  // Owner and repository keep the case they were written in.
  for (char& c : host) c = ascii_lower(c);
  std::string spec = std::move(host);
  spec += '/';
  spec += owner;
  spec += '/';
  spec += repo;
  return spec;
}

// Tries the branch's configured remote, then "origin", then a lone remote whatever its name. The
// first whose URL parses wins; one that does not parse passes the turn to the next.
std::optional<std::string> github_repo(const git::Git& git, const std::string& dir, const std::string& branch) {
  std::vector<std::string> candidates;
  const auto configured = git.run_with_input(dir, {"config", "--get", "branch." + branch + ".remote"});
  if (configured.success) {
    auto name = configured.text();
    // Git uses "." for a branch that tracks another branch of the same repository, so there is no
    // remote to ask about.
    if (!name.empty() && name != ".") candidates.push_back(std::move(name));
  }
  candidates.emplace_back("origin");
  const auto listed = nonempty_lines(lossy_utf8(git.run_with_input(dir, {"remote"}).stdout));
  if (listed.size() == 1) candidates.push_back(listed.front());

  for (const auto& name : candidates) {
    // The configured value may be a URL instead of a name, so it has to appear in the output of
    // "git remote" before it is used.
    bool known = false;
    for (const auto& l : listed) known = known || l == name;
    // A remote name is outside data; one beginning with "-" is never an operand.
    if (!known || name.starts_with('-')) continue;
    const auto url = git.run_with_input(dir, {"remote", "get-url", name});
    if (!url.success) continue;
    const auto text = url.text();
    if (text.empty()) continue;
    if (auto spec = parse_remote(text)) return spec;
  }
  return std::nullopt;
}

// Parses without exceptions. Invalid JSON, or a missing or empty branch name or owner login, gives
// none, which verdict treats as a failed query.
std::optional<RepoFacts> parse_repo_info(std::string_view json) {
  const Json j = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  const Json* branch_ref = member(j, "defaultBranchRef");
  const Json* owner = member(j, "owner");
  const std::string* name = branch_ref ? string_member(*branch_ref, "name") : nullptr;
  const std::string* login = owner ? string_member(*owner, "login") : nullptr;
  if (!name || !login || name->empty() || login->empty()) return std::nullopt;
  return RepoFacts{*name, *login};
}

// An empty array gives an empty list, meaning no merged pull requests, while none means the answer
// could not be read. An element with a missing or mistyped field is dropped and the others are
// kept.
std::optional<std::vector<Pr>> parse_prs(std::string_view json) {
  const Json j = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_array()) return std::nullopt;
  std::vector<Pr> out;
  for (const auto& e : j) {
    const Json* number = member(e, "number");
    const std::string* oid = string_member(e, "headRefOid");
    const std::string* merged = string_member(e, "mergedAt");
    const std::string* url = string_member(e, "url");
    const std::string* base = string_member(e, "baseRefName");
    const Json* owner = member(e, "headRepositoryOwner");
    const std::string* login = owner ? string_member(*owner, "login") : nullptr;
    // A null owner, as for a deleted account, yields no login, so that pull request is dropped.
    if (!number || !oid || !merged || merged->empty() || !url || !base || !login) continue;
    std::uint64_t n = 0;
    // Non-negative whole numbers pass under either integer type; -1 and 1.5 are skipped.
    if (number->is_number_unsigned())
      n = number->get<std::uint64_t>();
    else if (number->is_number_integer() && number->get<std::int64_t>() >= 0)
      n = static_cast<std::uint64_t>(number->get<std::int64_t>());
    else
      continue;
    out.push_back(Pr{n, *oid, *merged, *url, *base, *login});
  }
  return out;
}

// Requires a merge into the default branch from a branch of the repository's own owner. A fork's
// pull request can carry the same branch name without having anything to do with this worktree.
bool relevant(const Pr& pr, std::string_view default_branch, std::string_view owner) {
  return pr.base_ref_name == default_branch && equal_ignoring_ascii_case(pr.head_owner, owner);
}

// A pull request whose head is exactly this commit wins, even over one merged later; failing that,
// the latest merged is picked. Times are compared as text, which matches time order for ISO
// timestamps of one format. The index refers to prs as passed in.
std::optional<Decision> decide(std::string_view head, const std::vector<Pr>& prs) {
  // ">=" so that among equal times the one listed last wins.
  std::optional<std::size_t> match;
  for (std::size_t i = 0; i < prs.size(); ++i)
    if (equal_ignoring_ascii_case(prs[i].head_ref_oid, head) && (!match || prs[i].merged_at >= prs[*match].merged_at))
      match = i;
  if (match) return Decision{Pick::HeadMatch, *match};
  std::optional<std::size_t> latest;
  for (std::size_t i = 0; i < prs.size(); ++i)
    if (!latest || prs[i].merged_at >= prs[*latest].merged_at) latest = i;
  if (latest) return Decision{Pick::Latest, *latest};
  return std::nullopt;
}

}  // namespace gh

// State sits behind a unique_ptr, so Gh can be moved although State holds mutexes and atomics, and
// const methods can still update the caches.
Gh::Gh(Tools tools, std::chrono::nanoseconds limit)
    : tools_(std::move(tools)), limit_(limit), state_(std::make_unique<State>()) {}

std::optional<Gh> Gh::from_process() {
  const auto env = system::SystemEnv::from_process();
  return with_env(env, env.var_path("HOME"));
}

// Builds the tool runner over a copy of the environment, so env itself is not altered. None means
// that gh was not found, and there is nothing to ask.
std::optional<Gh> Gh::with_env(const system::SystemEnv& env, std::optional<std::string> home,
                               std::chrono::nanoseconds limit) {
  auto vars = std::make_shared<EnvMap>(*env.vars());
  for (const auto& [name, value] : kGhVars) (*vars)[name] = value;
  std::optional<std::string> path;
  if (const auto p = env.var("PATH")) path = std::string(*p);
  Tools tools = Tools(std::move(path), std::move(home), limit).with_env(std::move(vars));
  if (!tools.which("gh")) return std::nullopt;
  return Gh(std::move(tools), limit);
}

// Turns exceptions from starting or waiting for gh into none, so callers handle one kind of
// failure. The call counter rises for failed attempts too.
std::optional<std::string> Gh::run_gh(const std::vector<std::string>& args) const {
  state_->calls.fetch_add(1, std::memory_order_relaxed);
  try {
    return tools_.output_with_timeout("gh", args, limit_);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The map lock covers finding the cell, and gh runs under the cell's once_flag, so threads wait
// only for a query on the same repository. A failure is stored as an empty value and not asked
// again.
std::optional<RepoFacts> Gh::repo_info(const std::string& spec) const {
  std::shared_ptr<Cell<RepoFacts>> cell;
  {
    std::lock_guard lock(state_->repo_mu);
    auto& slot = state_->repo_info[spec];
    if (!slot) slot = std::make_shared<Cell<RepoFacts>>();
    cell = slot;
  }
  std::call_once(cell->once, [&] {
    if (const auto out = run_gh({"repo", "view", spec, "--json", "defaultBranchRef,owner"}))
      cell->value = gh::parse_repo_info(*out);
  });
  return cell->value;
}

// Cached like repo_info, but per repository and head branch, since worktrees of one repository
// differ in branch.
std::optional<std::vector<Pr>> Gh::merged_prs(const std::string& spec, const std::string& head) const {
  std::shared_ptr<Cell<std::vector<Pr>>> cell;
  {
    std::lock_guard lock(state_->prs_mu);
    auto& slot = state_->merged_prs[{spec, head}];
    if (!slot) slot = std::make_shared<Cell<std::vector<Pr>>>();
    cell = slot;
  }
  std::call_once(cell->once, [&] {
    // The --head filter goes by branch name alone, so pull requests from forks come back as well;
    // gh::relevant sorts them out in verdict.
    if (const auto out = run_gh({"pr", "list", "--repo", spec, "--state", "merged", "--head", head, "--limit", "100",
                                 "--json", "number,headRefOid,mergedAt,url,baseRefName,headRepositoryOwner"}))
      cell->value = gh::parse_prs(*out);
  });
  return cell->value;
}

// An empty verdict means there was nothing to say: no branch, no usable remote, or no relevant
// pull request. Failed means the question could not be answered. The checks that need git alone
// come first, so gh is not started for nothing.
Verdict Gh::verdict(const git::Git& git, const std::string& dir, const std::string& branch) const {
  using V = Verdict;
  // Placeholders such as "(detached)" stand where a branch name would be, and begin with a
  // parenthesis.
  if (branch.empty() || branch.starts_with('(')) return {};

  const std::string head = git.run_with_input(dir, {"rev-parse", "--verify", "--quiet", "HEAD"}).text();
  if (!gh::is_sha(head)) return {};

  const auto spec = gh::github_repo(git, dir, branch);
  if (!spec) return {};
  const std::string host = spec->substr(0, spec->find('/'));
  {
    std::lock_guard lock(state_->hosts_mu);
    if (state_->unreachable_hosts.count(host)) return {V::Failed{unreachable(host)}};
  }
  const auto facts = repo_info(*spec);
  if (!facts) {
    std::lock_guard lock(state_->hosts_mu);
    // One failure marks the whole host, so later worktrees on it fail at once instead of each
    // waiting for a timeout.
    state_->unreachable_hosts.insert(host);
    return {V::Failed{unreachable(host)}};
  }

  // The branch may have been pushed under another name: with branch.fix.merge set to
  // refs/heads/alice/fix, the pull request is looked up by "alice/fix". Without such a setting the
  // local name is used.
  std::string head_branch = branch;
  const std::string merge = git.run_with_input(dir, {"config", "--get", "branch." + branch + ".merge"}).text();
  constexpr std::string_view kHeads = "refs/heads/";
  if (merge.starts_with(kHeads) && merge.size() > kHeads.size()) head_branch = merge.substr(kHeads.size());
  // The head branch is passed to gh as an option's value; one beginning with
  // "-" could be taken for an option instead, so it is never passed.
  if (head_branch.starts_with('-')) return {};

  const auto prs = merged_prs(*spec, head_branch);
  if (!prs) return {V::Failed{fmt::format("gh could not list {}'s merged PRs", *spec)}};

  std::vector<Pr> kept;
  for (const auto& pr : *prs)
    if (gh::relevant(pr, facts->default_branch, facts->owner)) kept.push_back(pr);

  const auto decision = gh::decide(head, kept);
  if (!decision) return {};
  const Pr& pr = kept[decision->index];
  const MergedPr merged{pr.number, pr.url};
  if (decision->pick == gh::Pick::HeadMatch) return {V::Squashed{merged}};

  const std::string& oid = pr.head_ref_oid;
  // The id comes from gh's answer, so its form is checked before it becomes a git argument.
  if (gh::is_sha(oid)) {
    // HEAD lies within the merged pull request's history, so the worktree is merely behind and has
    // no commits of its own.
    if (git.run_with_input(dir, {"merge-base", "--is-ancestor", "HEAD", oid}).success) return {V::Squashed{merged}};
    // The reverse case: HEAD contains the merged head plus later commits. With two of them the
    // reason ends in "but 2 local commits came after it".
    if (git.run_with_input(dir, {"merge-base", "--is-ancestor", oid, "HEAD"}).success) {
      const auto count = git.run_with_input(dir, {"rev-list", "--count", oid + "..HEAD"});
      if (const auto n = parse_u64(count.text()))
        return {V::Diverged{fmt::format("PR #{} was merged, but {} local {} came after it", pr.number, *n,
                                        *n == 1 ? "commit" : "commits")}};
    }
  }
  // Also reached when the pull request's head commit is not in the local repository, because both
  // ancestry checks then fail.
  return {V::Diverged{fmt::format("PR #{} was merged, but HEAD is not the commit that was merged", pr.number)}};
}

// Returns one verdict per item, in the order of items, whichever finishes first.
std::vector<Verdict> Gh::verdicts(const git::Git& git,
                                  const std::vector<std::pair<std::string, std::string>>& items) const {
  // An exception becomes a Failed verdict for its own item, so one bad worktree does not cost the
  // others their results.
  const auto guarded = [&](const std::pair<std::string, std::string>& item) -> Verdict {
    try {
      return verdict(git, item.first, item.second);
    } catch (const std::exception& e) {
      return {Verdict::Failed{fmt::format("could not ask GitHub: {}", e.what())}};
    }
  };
  std::vector<Verdict> out;
  out.reserve(items.size());
  auto pool = ThreadPool::create("sorvane-gh-", kGhThreads);
  // If no pool can be created, the items are worked through one by one on the calling thread.
  if (!pool) {
    for (const auto& item : items) out.push_back(guarded(item));
    return out;
  }
  std::vector<std::future<Verdict>> pending;
  pending.reserve(items.size());
  // The tasks hold references to guarded and to the elements of items; both outlast them, because
  // the loop below waits for each future.
  for (const auto& item : items) pending.push_back(pool.value()->submit([&guarded, &item] { return guarded(item); }));
  for (auto& f : pending) out.push_back(f.get());
  return out;
}

}  // namespace sorvane::worktree
