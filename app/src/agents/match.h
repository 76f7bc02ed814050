#pragma once
// Linking worktree findings to AI coding agents: by a session whose working
// folder lies in the worktree ("transcript"), else by the agent's folder in
// the worktree's path ("path"), else by the agent's branch prefix ("branch").

#include <nlohmann/json.hpp>

#include "state/agent_session.h"

namespace sorvane::app::agents {

// Worktree path to {agent, lastActive, sessions, source, title} for every
// worktree finding of the report that links to an agent.
nlohmann::json match_agents(const nlohmann::json& report, const state::AgentSessionMap& index);

}  // namespace sorvane::app::agents
