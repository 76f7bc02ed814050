#pragma once
// Asking GitHub, through the `gh` program, whether a worktree's branch was
// merged by a pull request. A squash merge leaves no trace in the local
// history, so without this every squash-merged worktree would look like
// unmerged work. `gh` is optional: without it the callers simply go on.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sorvane/git.h"
#include "sorvane/model.h"
#include "sorvane/system/framework.h"
#include "sorvane/system/tools.h"

namespace sorvane::worktree {

// Every gh query has this limit; the tool-timeout override does not apply.
inline constexpr std::chrono::seconds kGhTimeout{15};

// One merged pull request as `gh pr list` prints it.
struct Pr {
  std::uint64_t number = 0;
  std::string head_ref_oid;
  std::string merged_at;  // never empty; compared as text only
  std::string url;
  std::string base_ref_name;
  std::string head_owner;
  bool operator==(const Pr&) const = default;
};

// The pull request that confirmed a squash merge.
struct MergedPr {
  std::uint64_t number = 0;
  std::string url;
  bool operator==(const MergedPr&) const = default;
};

Json to_json(const MergedPr& pr);

// The answer for one worktree.
struct Verdict {
  // Merged by this pull request, and HEAD holds nothing it did not contain.
  struct Squashed {
    MergedPr pr;
  };
  // A relevant pull request was merged, but HEAD moved on or elsewhere.
  struct Diverged {
    std::string reason;
  };
  // Nothing was learned.
  struct Inconclusive {};
  // GitHub could not be asked.
  struct Failed {
    std::string message;
  };

  std::variant<Squashed, Diverged, Inconclusive, Failed> value = Inconclusive{};

  // The worktree's new reason: for a squash merge "clean, squash-merged in
  // PR #N", for a divergence its text; none otherwise.
  std::optional<std::string> reason() const;

  const Squashed* squashed() const { return std::get_if<Squashed>(&value); }
  const Diverged* diverged() const { return std::get_if<Diverged>(&value); }
  const Failed* failed() const { return std::get_if<Failed>(&value); }
  bool inconclusive() const { return std::holds_alternative<Inconclusive>(value); }
};

struct RepoFacts {
  std::string default_branch;
  std::string owner;
  bool operator==(const RepoFacts&) const = default;
};

// The GitHub client. One value is shared by reference between the threads
// that ask it; its caches make one scan ask at most once per repository, and
// once per repository and head branch, and stop asking a host that failed.
class Gh {
 public:
  // From this process's environment, with HOME taken when absolute. None
  // when `gh` cannot be found on PATH.
  static std::optional<Gh> from_process();
  // `env`: the environment snapshot gh receives (PATH is read from it too),
  // with prompts, pagers, update notices, colour and telemetry switched off
  // over it. `limit` is the per-query time limit; only tests shorten it.
  static std::optional<Gh> with_env(const system::SystemEnv& env, std::optional<std::string> home,
                                    std::chrono::nanoseconds limit = kGhTimeout);

  // Never fails. `branch` is the worktree's checked-out branch ("(detached)"
  // or empty when none); git runs in `dir` through `git`.
  Verdict verdict(const git::Git& git, const std::string& dir, const std::string& branch) const;
  // One verdict per (folder, branch), in order, at most four at a time.
  std::vector<Verdict> verdicts(const git::Git& git,
                                const std::vector<std::pair<std::string, std::string>>& items) const;

  // gh processes started so far.
  std::uint64_t calls() const { return state_->calls.load(std::memory_order_relaxed); }

  // Cached queries: `gh repo view` and `gh pr list`. None when gh failed.
  std::optional<RepoFacts> repo_info(const std::string& spec) const;
  std::optional<std::vector<Pr>> merged_prs(const std::string& spec, const std::string& head) const;

  const system::tools::Tools& tools() const { return tools_; }

 private:
  template <class T>
  struct Cell {
    std::once_flag once;
    std::optional<T> value;
  };
  struct State {
    std::mutex repo_mu;
    std::map<std::string, std::shared_ptr<Cell<RepoFacts>>> repo_info;
    std::mutex prs_mu;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<Cell<std::vector<Pr>>>> merged_prs;
    std::mutex hosts_mu;
    std::set<std::string> unreachable_hosts;
    std::atomic<std::uint64_t> calls{0};
  };

  Gh(system::tools::Tools tools, std::chrono::nanoseconds limit);
  std::optional<std::string> run_gh(const std::vector<std::string>& args) const;

  system::tools::Tools tools_;
  std::chrono::nanoseconds limit_;
  std::unique_ptr<State> state_;  // keeps Gh movable
};

namespace gh {

// Exactly 40 or 64 ASCII hexadecimal digits.
bool is_sha(std::string_view text);

// "host/owner/repo" (host in lower case) of an ssh, git or http(s) URL or a
// scp-like "host:owner/repo"; none for anything else. Credentials and ports
// in the URL are dropped, never kept.
std::optional<std::string> parse_remote(std::string_view url);

// The repository operand (OWNER/REPO) of the worktree's GitHub remote: the branch's configured
// remote, then "origin", then the only remote; none when none parses.
std::optional<std::string> github_repo(const git::Git& git, const std::string& dir, const std::string& branch);

std::optional<RepoFacts> parse_repo_info(std::string_view json);
std::optional<std::vector<Pr>> parse_prs(std::string_view json);

// Merged into the default branch from the repository owner's own branch.
bool relevant(const Pr& pr, std::string_view default_branch, std::string_view owner);

enum class Pick { HeadMatch, Latest };
struct Decision {
  Pick pick = Pick::Latest;
  std::size_t index = 0;  // into the list given to decide
  bool operator==(const Decision&) const = default;
};

// The latest merged pull request whose head is HEAD; else the latest of all;
// none for an empty list. Ties go to the one listed last.
std::optional<Decision> decide(std::string_view head, const std::vector<Pr>& prs);

}  // namespace gh
}  // namespace sorvane::worktree
