/*
 * Links worktree findings of a report to coding agents and returns a JSON object keyed by worktree
 * path. match_agents skips malformed findings, gathers the indexed sessions that worked inside
 * each worktree, then looks for an agent's marker in the path and, failing that, in the branch
 * name. Sessions supply title, count and last activity; a marker alone supplies just the agent.
 * Findings with neither are left out.
 */
#include "agents/match.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::app::agents {
namespace {

using nlohmann::json;

struct Sign {
  std::string_view marker;
  std::string_view agent;
};
constexpr Sign kPathMarkers[] = {{"/.claude/worktrees/", "claude-code"},
                                 {"/.cursor/worktrees/", "cursor"},
                                 {"/.codex/worktrees/", "codex"},
                                 {"/conductor/workspaces/", "conductor"}};
constexpr Sign kBranchPrefixes[] = {{"claude/", "claude-code"}, {"cursor/", "cursor"}, {"codex/", "codex"}};

bool cwd_in(std::string_view cwd, std::string_view path) {
  if (cwd == path) return true;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Requiring a slash after the prefix compares whole folder names: for path "/w/a", "/w/a/src"
  // lies inside but "/w/ab" does not.
  return cwd.size() > path.size() && cwd.substr(0, path.size()) == path && cwd[path.size()] == '/';
}

std::optional<std::string_view> path_agent(std::string_view path) {
  for (const Sign& s : kPathMarkers)
    if (path.find(s.marker) != std::string_view::npos) return s.agent;
  return std::nullopt;
}

std::optional<std::string_view> branch_agent(const std::optional<std::string>& branch) {
  if (!branch) return std::nullopt;
  for (const Sign& s : kBranchPrefixes)
    if (branch->compare(0, s.marker.size(), s.marker) == 0) return s.agent;
  return std::nullopt;
}

}  // namespace

json match_agents(const json& report, const state::AgentSessionMap& index) {
  json out = json::object();
  if (!report.is_object()) return out;
  const auto findings = report.find("findings");
  if (findings == report.end() || !findings->is_array()) return out;
  for (const json& f : *findings) {
    if (!f.is_object()) continue;
    const auto kind = f.find("kind");
    const auto path_it = f.find("path");
    // A kind that is not a string compares unequal to "worktree", so such a finding is skipped
    // without an exception.
    if (kind == f.end() || *kind != "worktree" || path_it == f.end() || !path_it->is_string()) continue;
    const std::string path = path_it->get<std::string>();
    std::optional<std::string> branch;
    if (const auto d = f.find("details"); d != f.end() && d->is_object()) {
      if (const auto b = d->find("branch"); b != d->end() && b->is_string()) branch = b->get<std::string>();
    }

    std::vector<const state::AgentSession*> sessions;
    for (const auto& [file, s] : index) {
      if (std::any_of(s.cwds.begin(), s.cwds.end(), [&](const std::string& c) { return cwd_in(c, path); }))
        sessions.push_back(&s);
    }
    // Newest first, because front() supplies lastActive and the fallback agent below; sessions
    // with equal times keep their index order.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const state::AgentSession* a, const state::AgentSession* b) { return a->last > b->last; });
    const auto by_path = path_agent(path);
    const auto by_branch = by_path ? std::nullopt : branch_agent(branch);

    json match = json::object();
    if (!sessions.empty()) {
      match["source"] = "transcript";
      // A marker in the path outranks the agent of the newest session, although the source stays
      // "transcript".
      match["agent"] = by_path ? std::string(*by_path) : sessions.front()->agent;
      json title = nullptr;
      // Takes the title from the newest session that has one, which can be older than the session
      // behind lastActive.
      for (const state::AgentSession* s : sessions) {
        if (s->title) {
          title = *s->title;
          break;
        }
      }
      match["title"] = std::move(title);
      match["sessions"] = sessions.size();
      match["lastActive"] = sessions.front()->last;
    } else if (by_path || by_branch) {
      match["source"] = by_path ? "path" : "branch";
      match["agent"] = std::string(by_path ? *by_path : *by_branch);
      match["title"] = nullptr;
      match["sessions"] = 0;
      match["lastActive"] = nullptr;
    } else {
      continue;
    }
    // If two findings share a path, the later match replaces the earlier one.
    out[path] = std::move(match);
  }
  return out;
}

}  // namespace sorvane::app::agents
