#pragma once
// Which artifact folders of the scanned repositories are git-ignored output,
// how big they are, and whether their project is dormant: the repository
// half of the project scan, and the conversion of a project into findings.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "sorvane/git.h"
#include "sorvane/model.h"
#include "sorvane/progress.h"
#include "sorvane/size.h"
#include "sorvane/worktree/discover.h"

namespace sorvane::projects {

struct ProjectArtifact {
  std::string path;
  std::string name;  // the file name as text (lossy); empty when there is none
  std::uint64_t bytes = 0;
  bool contains_git = false;  // a `.git` folder was met inside while measuring
  bool expensive = false;     // a dependency folder: slow to get back
};

enum class ProjectKind { Repo, Worktree };
std::string_view to_text(ProjectKind k);  // "repo", "worktree"

struct Project {
  std::optional<std::int64_t> idle_days;  // absent when no activity is known
  std::string path;
  std::string reason;  // empty for ACTIVE
  std::vector<ProjectArtifact> artifacts;
  std::optional<double> last_activity;  // seconds since the epoch; absent with idle_days
  ProjectKind kind = ProjectKind::Repo;
  Status status = Status::Review;

  // One finding per artifact, in artifact order.
  std::vector<Finding> to_findings() const;
};

using RepoCandidates = std::map<std::string, std::vector<std::string>, PathLess>;
using Stamps = std::map<std::string, double, PathLess>;

// The git facts of one repository that has ignored artifact folders.
struct RepoArtifacts {
  std::string repo;
  std::vector<std::string> artifacts;  // path order, none inside another or holding a checkout
  double activity = 0;                 // seconds since the epoch; 0 when unknown
  bool status_unreadable = false;      // `git status` failed
};

// One artifact folder measured with its multi-link files kept apart, so that
// a file shared between folders can be given to exactly one of them.
struct Measured {
  LinkMap links;
  std::uint64_t bytes = 0;
  std::uint64_t errors = 0;
  bool contains_git = false;
};

// Buffers the measuring progress of the repository analysis until the
// project scan shows its artifacts phase, then passes it straight on.
class Reporter {
 public:
  void tick();
  // Reports everything buffered (also when nothing was), then attaches.
  void attach(const Progress& sink);

 private:
  std::mutex mu_;
  std::uint64_t pending_ = 0;
  const Progress* sink_ = nullptr;
};

struct RepoAnalysis {
  std::vector<Project> projects;  // repository order
  std::uint64_t size_errors = 0;
};

// Never fails. Repositories are asked on the runner's pool; their ignored
// folders are measured meanwhile on the shared data-parallel pool.
RepoAnalysis analyze_repos(const git::Git& git, const RepoCandidates& repo_candidates, const Stamps& stamps,
                           const worktree::PathSet& checkouts, const worktree::ScanOptions& options,
                           Reporter& reporter);

// The measurement of one folder; the empty Measured when it cannot be read.
Measured measure_collecting(const std::string& folder);

// A member of `checkouts` lies at or below `folder`.
bool contains_repo(const worktree::PathSet& checkouts, const std::string& folder);

ProjectArtifact artifact(std::string path, std::uint64_t bytes, bool contains_git);

}  // namespace sorvane::projects
