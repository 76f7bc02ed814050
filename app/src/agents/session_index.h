#pragma once
// The index of AI coding-agent session files (Claude Code and Codex): what
// each file says about its working folders and title, kept in memory and in
// agents-index.json so a file is read again only when its size or
// modification second changed.
//
// Only regular files are indexed, and they are opened non-blocking: a FIFO
// named like a session file must never hang a scan that holds the busy slot.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/agent_session.h"

namespace sorvane::app::agents {

// Files older than this many seconds are left out.
inline constexpr std::int64_t kSessionMaxAgeSecs = 34'560'000;  // 400 days
// At most this much of a file is read.
inline constexpr std::uint64_t kSessionReadLimit = 268'435'456;  // 256 MiB

struct SessionFile {
  std::string path;
  std::string agent;  // "claude-code" or "codex"
};

// Claude Code files (one folder level below `projects`, links to folders
// followed) first, then Codex files (up to four levels below `sessions`,
// no links), each in listing order. Roots: $CLAUDE_CONFIG_DIR or
// home/.claude, $CODEX_HOME or home/.codex.
std::vector<SessionFile> collect_session_files(const std::string& home);

struct ParsedSession {
  std::optional<std::string> title;
  std::vector<std::string> cwds;
};
// None when the file cannot be opened.
std::optional<ParsedSession> parse_session_file(const std::string& path);

using SessionParser = std::function<std::optional<ParsedSession>(const std::string&)>;

// The fresh index: entries of `cache` whose size and modification second
// still match are reused as they are, everything else is parsed.
state::AgentSessionMap build_session_index(const std::vector<SessionFile>& files, state::AgentSessionMap cache,
                                           std::int64_t now, const SessionParser& parse = parse_session_file);

// Far above the index of any real set of sessions (a few hundred bytes each).
inline constexpr std::uint64_t kSessionIndexMaxBytes = 64u << 20;

// agents-index.json; an empty map on any failure (a file over
// kSessionIndexMaxBytes included).
state::AgentSessionMap read_session_index(const std::string& data_dir);
// Written through agents-index.tmp and a rename (state::write_replacing),
// so a name planted in its place is replaced, never written through;
// failures are ignored.
void write_session_index(const std::string& data_dir, const state::AgentSessionMap& index);
std::string serialize_session_index(const state::AgentSessionMap& index);

}  // namespace sorvane::app::agents
