#pragma once
// What the session index keeps of one AI coding-agent session file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::app::agents {

struct Session {
  std::string agent;                 // "claude-code" or "codex"
  std::optional<std::string> title;  // cleaned AI title, else first usable user message
  std::vector<std::string> cwds;     // distinct working folders, first-seen order
  std::int64_t last = 0;             // modification time, whole Unix seconds
  std::uint64_t size = 0;            // bytes
  bool operator==(const Session&) const = default;
};

// Session file path (as text) to what was read from it.
using SessionMap = std::map<std::string, Session>;

}  // namespace sorvane::app::agents
