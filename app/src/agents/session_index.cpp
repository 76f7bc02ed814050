/*
 * Finds agent session files, extracts working folders and a title from each, and keeps the results
 * in a JSON index on disk. collect_session_files lists the candidates, and build_session_index
 * turns them into a fresh index, taking unchanged entries from the cache that read_session_index
 * loads and parsing the rest. write_session_index stores the result for the next run. The cache is
 * expendable: when it cannot be read, the files are simply parsed again.
 */
#include "agents/session_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "agents/title.h"
#include "state/compact_json.h"
#include "base/dirents.h"
#include "base/fd.h"
#include "base/paths.h"
#include "base/process/line_reader.h"
#include "base/utf8.h"
#include "state/files.h"
#include "state/strict_json.h"

namespace sorvane::app::agents {
namespace {

using nlohmann::json;

bool has_jsonl_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // A leading dot does not count as an extension: "a.jsonl" passes, while ".jsonl" and
  // "a.jsonl.bak" do not.
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "jsonl";
}

struct Entry {
  std::string name;
  unsigned char type;  // DT_* of the entry itself, links not followed
};

// The folder's entries, read whole before anyone descends (the entry buffer
// is one per thread); nothing when it cannot be listed.
std::vector<Entry> list_folder(const std::string& path) {
  std::vector<Entry> entries;
  const Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.ok()) return entries;
  (void)detail::for_each_dirent(fd.get(), [&](std::string_view name, unsigned char type) {
    // Some file systems do not report entry types, so the type is looked up here without following
    // links. Whatever is neither folder nor regular file becomes DT_LNK, which walk_session_files
    // ignores.
    if (type == DT_UNKNOWN) {
      struct stat st;
      const std::string n(name);
      if (::fstatat(fd.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    entries.push_back({std::string(name), type});
  });
  return entries;
}

void walk_session_files(const std::string& folder, int depth, std::vector<SessionFile>& out) {
  for (const Entry& e : list_folder(folder)) {
    const std::string path = join_path(folder, e.name);
    if (e.type == DT_DIR) {
      // The depth counts the levels still allowed. Starting at 4, sessions/a/b/c/d/x.jsonl is
      // found, but a folder inside d is reached with depth 0 and not entered. Links have neither
      // accepted type, so the walk cannot loop through them.
      if (depth > 0) walk_session_files(path, depth - 1, out);
    } else if (e.type == DT_REG && has_jsonl_extension(e.name)) {
      out.push_back({path, "codex"});
    }
  }
}

std::string agent_root(const char* variable, const std::string& home, const char* folder) {
  if (const char* v = std::getenv(variable)) return v;
  return join_path(home, folder);
}

// The value after the first `"cwd":"` up to the next quote, doubled backslashes halved.
std::optional<std::string> cwd_of(std::string_view line) {
  // Searching the raw text avoids parsing each line as JSON; it matches only when no blank stands
  // between the colon and the value.
  constexpr std::string_view key = "\"cwd\":\"";
  const auto at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const auto start = at + key.size();
  const auto end = line.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view raw = line.substr(start, end - start);
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    value += raw[i];
    // Skips the second backslash of a pair, so four in a row become two; a single backslash stays
    // as it is.
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') ++i;
  }
  return value;
}

const json& member(const json& obj, const char* key) {
  // A shared null stands in for a missing member, so lookups can be chained without checks between
  // them. Otherwise the result refers into obj, which must outlive it.
  static const json null_value;
  if (!obj.is_object()) return null_value;
  const auto it = obj.find(key);
  return it == obj.end() ? null_value : *it;
}

std::int64_t mtime_secs(const struct stat& st) { return st.st_mtim.tv_sec > 0 ? st.st_mtim.tv_sec : 0; }

state::AgentSession read_session(const json& v, const state::RepeatedKeys* repeated) {
  // The numbers passed to need() and get() below are positions in this name list, so both must
  // change together.
  state::RecordReader r(v, repeated, {"agent", "title", "cwds", "last", "size"}, state::RecordReader::Arrays::refused,
                        "struct Session");
  state::AgentSession s;
  s.agent = state::read_string(r.need(0), "agent");
  s.title = state::read_optional_string(r.get(1), "title");
  s.cwds = state::read_strings(r.need(2), "cwds");
  s.last = state::read_signed(r.need(3), "last");
  s.size = state::read_unsigned(r.need(4), std::numeric_limits<std::uint64_t>::max(), "size");
  return s;
}

}  // namespace

std::vector<SessionFile> collect_session_files(const std::string& home) {
  std::vector<SessionFile> out;
  const std::string projects = join_path(agent_root("CLAUDE_CONFIG_DIR", home, ".claude"), "projects");
  // The type is not tested: a plain file fails to open as a folder and yields no entries, while a
  // link to a folder works.
  for (const Entry& project : list_folder(projects)) {
    const std::string folder = join_path(projects, project.name);
    for (const Entry& e : list_folder(folder))
      if (has_jsonl_extension(e.name)) out.push_back({join_path(folder, e.name), "claude-code"});
  }
  walk_session_files(join_path(agent_root("CODEX_HOME", home, ".codex"), "sessions"), 4, out);
  return out;
}

std::optional<ParsedSession> parse_session_file(const std::string& path) {
  // Non-blocking matters even after the caller's check for a regular file, because the path may
  // name something else by the time it is opened.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.ok()) return std::nullopt;
  ParsedSession parsed;
  std::optional<std::string> ai_title, user_title;
  process::LineReader reader(fd.get(), kSessionReadLimit);
  std::string line;
  constexpr std::string_view ai_prefix = "{\"type\":\"ai-title\"";
  // Reading stops at the first line that is not valid UTF-8 or cannot be delivered; folders and
  // titles found before it are kept.
  while (reader.next(line) == process::LineReader::Next::line && is_valid_utf8(line)) {
    // This comes before the title handling because the continue statements there would skip it.
    if (auto cwd = cwd_of(line)) {
      bool seen = false;
      for (const auto& c : parsed.cwds) seen = seen || c == *cwd;
      if (!seen) parsed.cwds.push_back(std::move(*cwd));
    }
    if (line.compare(0, ai_prefix.size(), ai_prefix) == 0) {
      const json v = state::parse_json(line);
      if (v.is_discarded()) continue;
      const json& t = member(v, "aiTitle");
      // The last parsed ai-title line wins; one without a text title clears the earlier title, so
      // the user's message can serve again.
      ai_title = t.is_string() ? std::optional<std::string>(clean_title(t.get<std::string>())) : std::nullopt;
      continue;
    }
    // The cheap text search spares most lines a JSON parse. While message_text rejects the
    // messages, user_title stays empty and later lines are still tried.
    if (user_title || line.find("\"user\"") == std::string::npos) continue;
    const json v = state::parse_json(line);
    if (v.is_discarded()) continue;
    if (member(v, "type") == "user" && member(v, "isMeta") != true)
      user_title = message_text(member(member(v, "message"), "content"));
    // The second record form keeps role and content under payload; without a payload, member()
    // yields null and the comparison fails.
    const json& payload = member(v, "payload");
    if (member(payload, "role") == "user") user_title = message_text(member(payload, "content"));
  }
  parsed.title = ai_title ? ai_title : user_title;
  return parsed;
}

state::AgentSessionMap build_session_index(const std::vector<SessionFile>& files, state::AgentSessionMap cache,
                                           std::int64_t now, const SessionParser& parse) {
  // The test prevents signed overflow for an extremely small now. For now = 100,000,000 the cutoff
  // is 65,440,000, and a file of exactly that time is kept.
  const std::int64_t cutoff = now > std::numeric_limits<std::int64_t>::min() + kSessionMaxAgeSecs
                                  ? now - kSessionMaxAgeSecs
                                  : 0;
  state::AgentSessionMap index;
  for (const SessionFile& file : files) {
    struct stat st;
    if (::stat(file.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::int64_t last = mtime_secs(st);
    if (last < cutoff) continue;
    // The key must be valid UTF-8 to be stored as JSON, while stat and parse keep using the
    // original bytes of the path.
    const std::string key = lossy_utf8(file.path);
    // extract takes the entry out of the cache, so its strings can be moved instead of copied.
    if (auto cached = cache.extract(key);
        !cached.empty() && cached.mapped().size == static_cast<std::uint64_t>(st.st_size) &&
        cached.mapped().last == last) {
      index.insert_or_assign(key, std::move(cached.mapped()));
      continue;
    }
    // Size and time are taken again just before parsing, not after it. If the file grows during
    // the read, the stored values are the older ones, and the next run sees a difference and
    // parses again.
    if (::stat(file.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    auto parsed = parse(file.path);
    // An unopened file gets no entry, so the next run tries it again instead of reusing an empty
    // result.
    if (!parsed) continue;
    state::AgentSession s;
    s.agent = file.agent;
    s.title = std::move(parsed->title);
    s.cwds = std::move(parsed->cwds);
    s.last = mtime_secs(st);
    s.size = static_cast<std::uint64_t>(st.st_size);
    index.insert_or_assign(key, std::move(s));
  }
  return index;
}

state::AgentSessionMap read_session_index(const std::string& data_dir) {
  const auto text = state::read_capped(join_path(data_dir, "agents-index.json"), kSessionIndexMaxBytes);
  if (!text) return {};
  const auto doc = state::parse_strict(*text);
  if (!doc) return {};
  try {
    state::RecordReader r(doc->value, &doc->repeated, {"sessions"}, state::RecordReader::Arrays::exact, "struct Index");
    const json& sessions = r.need(0);
    if (!sessions.is_object()) return {};
    state::AgentSessionMap out;
    const state::RepeatedKeys* in_sessions = r.repeats_of(0);
    for (const auto& [path, value] : sessions.items())
      out[path] = read_session(value, state::member_repeats(in_sessions, path));
    return out;
  } catch (const state::ReadFailure&) {
    // One record that raises ReadFailure discards the whole index, not just itself.
    return {};
  }
}

std::string serialize_session_index(const state::AgentSessionMap& index) {
  nlohmann::ordered_json sessions = nlohmann::ordered_json::object();
  for (const auto& [path, s] : index) {
    // These names must match the list in read_session, or the written index could not be read
    // back.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["agent"] = s.agent;
    j["title"] = s.title ? nlohmann::ordered_json(*s.title) : nlohmann::ordered_json();
    j["cwds"] = s.cwds;
    j["last"] = s.last;
    j["size"] = s.size;
    sessions[path] = std::move(j);
  }
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  doc["sessions"] = std::move(sessions);
  return state::compact_json(doc);
}

void write_session_index(const std::string& data_dir, const state::AgentSessionMap& index) {
  (void)state::write_replacing(join_path(data_dir, "agents-index.json"), join_path(data_dir, "agents-index.tmp"),
                               serialize_session_index(index));
}

}  // namespace sorvane::app::agents
