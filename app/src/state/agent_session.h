#pragma once
// What the application keeps of one AI coding-agent session file, as the
// session index reads it and the state caches it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::app::state {

struct AgentSession {
  std::string agent;                 // "claude-code" or "codex"
  std::optional<std::string> title;  // cleaned AI title, else first usable user message
  std::vector<std::string> cwds;     // distinct working folders, first-seen order
  std::int64_t last = 0;             // modification time, whole Unix seconds
  std::uint64_t size = 0;            // bytes
  bool operator==(const AgentSession&) const = default;
};

// Session file path (as text) to what was read from it.
using AgentSessionMap = std::map<std::string, AgentSession>;

}  // namespace sorvane::app::state
