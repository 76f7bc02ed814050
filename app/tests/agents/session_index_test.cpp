/*
 * Tests the path from agent transcripts to worktree labels: finding the session files, parsing
 * titles and working folders out of them, keeping an index that spares unchanged files a second
 * parse, and matching that index against a scan report. The file tests build real trees in
 * temporary folders, while the matching test uses an index and a report made in memory.
 */
#include "agents/session_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "agents/match.h"
#include "agents/title.h"
#include "base/rfc3339.h"
#include "fixture.h"
#include "process_watch.h"

namespace sorvane::app::agents {
namespace {

using nlohmann::json;
using sorvane::testing::TempDir;

// Ends the last line with a newline too, so a case that needs an unterminated line or a raw byte
// has to spell out its text itself.
std::string lines(std::initializer_list<const char*> ls) {
  std::string out;
  for (const char* l : ls) (out += l) += '\n';
  return out;
}

TEST(SessionFile, TitlesAndWorkingFolders) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> title;
    std::vector<std::string> cwds;
  };
  // An AI title that is not text also discards the earlier "First", which is why the user's
  // "hello" comes back. In the backslash case the raw string puts two backslashes into the file,
  // while the expected value is an ordinary literal and means C:\w with one.
  const std::vector<Case> cases = {
      {"meta, markup, then a sentence",
       lines({R"({"type":"user","isMeta":true,"message":{"content":"meta"}})",
              R"({"type":"user","message":{"content":"<command>x</command>"}})",
              R"({"type":"user","message":{"content":"Fix the login bug"},"cwd":"/w/a"})"}),
       "Fix the login bug", {"/w/a"}},
      {"content parts joined",
       lines({R"({"type":"user","message":{"content":[{"type":"text","text":"one"},{"type":"image"},{"text":"two"}]}})"}),
       "one two", {}},
      {"AI title wins, the later one",
       lines({R"({"type":"user","message":{"content":"hello"}})", R"({"type":"ai-title","aiTitle":"First"})",
              R"({"type":"ai-title","aiTitle":"Second"})"}),
       "Second", {}},
      {"AI title that is not text leaves the user title",
       lines({R"({"type":"user","message":{"content":"hello"}})", R"({"type":"ai-title","aiTitle":"First"})",
              R"({"type":"ai-title","aiTitle":5})"}),
       "hello", {}},
      {"Codex payload, markup skipped",
       lines({R"({"payload":{"role":"user","content":[{"text":"<env>"}]}})",
              R"({"payload":{"role":"user","content":"real question"}})"}),
       "real question", {}},
      {"tabs and line breaks fold", lines({R"({"type":"user","message":{"content":"a\tb\n\nc"}})"}), "a b c", {}},
      {"cwd once, doubled backslashes halved, broken JSON still counts",
       lines({R"({"cwd":"/w/a"})", R"(not json "cwd":"/w/a" x)", R"({"cwd":"C:\\w"})"}), std::nullopt,
       {"/w/a", "C:\\w"}},
      {"reading stops at a line that is not UTF-8",
       "{\"cwd\":\"/w/a\"}\n\xff\n{\"cwd\":\"/w/b\"}\n", std::nullopt, {"/w/a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const auto parsed = parse_session_file(d.write("s.jsonl", c.text));
    // The assertion guards the dereferences below; when it fails it leaves the whole test, so
    // later cases do not run.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->title, c.title);
    EXPECT_EQ(parsed->cwds, c.cwds);
  }
}

TEST(CleanTitle, LengthRules) {
  std::string words;
  while (words.size() < 120) words += "word ";
  // 24 times "word " is exactly 120 bytes. A hard cut after 88 bytes would fall inside the 18th
  // word and leave "wor" (17 * 5 = 85, plus 3), so the 'd' checked below shows that the cut moved
  // to a word's end.
  words.resize(120);
  const std::string cut = clean_title(words);
  EXPECT_LE(cut.size(), 89u + 2);
  // The ellipsis takes three bytes in UTF-8, so it starts at size - 3 and the last byte of the
  // kept text is at size - 4.
  EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
  EXPECT_EQ(cut[cut.size() - 4], 'd');  // cut at a word, no blank before "…"
  // 90 characters pass whole, while 91 are already cut to 88 plus the ellipsis. With no blank in
  // the text there is no word end to go back to, so the cut is a hard one.
  EXPECT_EQ(clean_title(std::string(90, 'x')), std::string(90, 'x'));
  EXPECT_EQ(clean_title(std::string(100, 'x')), std::string(88, 'x') + "\u2026");
  EXPECT_EQ(clean_title(std::string(91, 'x')).size(), 88u + 3);
  EXPECT_EQ(clean_title(" a \t b "), "a b");
}

TEST(SessionFiles, WhereEachAgentKeepsThem) {
  TempDir d;
  const std::string home = d.mkdir("home");
  // Both variables could point the search away from the temporary home, so the developer's own
  // values must not reach the test.
  sorvane::testing::ScopedEnv claude("CLAUDE_CONFIG_DIR", std::nullopt), codex("CODEX_HOME", std::nullopt);
  // For Claude Code only files directly inside a project folder count: deeper/b.jsonl is left out,
  // as is .jsonl, which has no name before its ending. The project folder itself may be a symlink,
  // and its file is listed under the link's path.
  d.write("home/.claude/projects/p/a.jsonl", "{}");
  d.write("home/.claude/projects/p/deeper/b.jsonl", "{}");
  d.write("home/.claude/projects/p/.jsonl", "{}");
  d.mkdir("elsewhere");
  d.write("elsewhere/c.jsonl", "{}");
  d.symlink(d / "elsewhere", "home/.claude/projects/linked");
  // For Codex four folders below sessions are still searched and a fifth is not. The upper-case
  // ending does not match, and symlinks to a folder or to a file are both passed over, unlike the
  // linked project above.
  d.write("home/.codex/sessions/2025/01/02/03/d.jsonl", "{}");
  d.write("home/.codex/sessions/2025/01/02/03/04/too-deep.jsonl", "{}");
  d.write("home/.codex/sessions/e.JSONL", "{}");
  d.symlink(d / "elsewhere", "home/.codex/sessions/linked");
  d.symlink(d / "elsewhere/c.jsonl", "home/.codex/sessions/link.jsonl");
  // Opening a FIFO for reading blocks until a writer comes, so an index that opened this one would
  // hang the test.
  ASSERT_EQ(::mkfifo((d / "home/.claude/projects/p/fifo.jsonl").c_str(), 0600), 0);

  std::vector<std::string> found;
  for (const auto& f : collect_session_files(home)) found.push_back(f.agent + " " + f.path.substr(home.size()));
  // The listing order is not part of what is tested, and directory order varies between file
  // systems.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"claude-code /.claude/projects/linked/c.jsonl",
                                             "claude-code /.claude/projects/p/a.jsonl",
                                             "claude-code /.claude/projects/p/fifo.jsonl",
                                             "codex /.codex/sessions/2025/01/02/03/d.jsonl"}));
  // The FIFO is listed but never opened: the index takes regular files only.
  const auto index = build_session_index(collect_session_files(home), {}, now_secs());
  EXPECT_EQ(index.size(), 3u);
  EXPECT_FALSE(index.count(home + "/.claude/projects/p/fifo.jsonl"));
}

TEST(SessionIndex, UnchangedFilesAreParsedOnceAndOldOnesDropOut) {
  TempDir d;
  const std::int64_t now = now_secs();
  const std::string fresh = d.write("fresh.jsonl", R"({"cwd":"/w"})" "\n");
  const std::string old = d.write("old.jsonl", "{}\n");
  const std::string recent = d.write("recent.jsonl", "{}\n");
  d.set_mtime("fresh.jsonl", now - 10);
  // 401 and 399 days lie on either side of the age limit. The old file must be dropped before it
  // is parsed, or the count below would be 3.
  d.set_mtime("old.jsonl", now - 401 * 86400);
  d.set_mtime("recent.jsonl", now - 399 * 86400);
  const std::vector<SessionFile> files = {{fresh, "claude-code"}, {old, "codex"}, {recent, "codex"}};
  int parses = 0;
  // Wraps the real parser, so the index contents stay genuine while the calls are counted.
  const SessionParser counting = [&](const std::string& p) {
    ++parses;
    return parse_session_file(p);
  };
  state::AgentSessionMap index = build_session_index(files, {}, now, counting);
  EXPECT_EQ(parses, 2);
  EXPECT_FALSE(index.count(old));
  EXPECT_EQ(index.at(fresh).cwds, std::vector<std::string>{"/w"});

  TempDir data;
  write_session_index(data.path(), index);
  const state::AgentSessionMap reread = read_session_index(data.path());
  EXPECT_EQ(reread, index);
  // Building from the reread index rather than the one in memory shows that the stored form
  // carries what is needed to recognise an unchanged file.
  index = build_session_index(files, reread, now, counting);
  EXPECT_EQ(parses, 2);  // nothing changed: nothing read again

  d.write("fresh.jsonl", R"({"cwd":"/w"})" "\n" R"({"cwd":"/v"})" "\n");
  // Puts the old modification time back, so the larger size is the only sign of change; an index
  // that compared times alone would miss it.
  d.set_mtime("fresh.jsonl", now - 10);
  index = build_session_index(files, index, now, counting);
  EXPECT_EQ(parses, 3);  // it grew
  EXPECT_EQ(index.at(fresh).cwds, (std::vector<std::string>{"/w", "/v"}));
}

TEST(SessionIndex, BrokenIndexFilesReadAsEmpty) {
  // In order: an empty file, a cut-off one, a repeated key, a session without its size, and text
  // after the end of the JSON. The missing title is not the fault in the fourth, since the entry
  // read below has none either.
  for (const char* text : {"", "{", R"({"sessions":{},"sessions":{}})",
                           R"({"sessions":{"/a":{"agent":"x","cwds":[],"last":1}}})", R"({"sessions":{}} x)"}) {
    TempDir d;
    d.write("agents-index.json", text);
    EXPECT_TRUE(read_session_index(d.path()).empty()) << text;
  }
  TempDir d;
  // The outer object may also be an array holding its fields by position, here the sessions map
  // alone. The unknown key "other" is ignored.
  d.write("agents-index.json", R"([{"/a":{"agent":"x","cwds":["/w"],"last":1,"size":2,"other":0}}])");
  EXPECT_EQ(read_session_index(d.path()).at("/a"), (state::AgentSession{"x", std::nullopt, {"/w"}, 1, 2}));
}

TEST(MatchAgents, Table) {
  // /s3 is the trap: /w/feature starts with the text /w/feat and has the latest time, 90, but is
  // not inside that folder. So /w/feat gets two sessions, /s1 and /s2, and takes agent and title
  // from /s2, the later one at 50.
  const state::AgentSessionMap index = {
      {"/s1", {"claude-code", std::nullopt, {"/w/feat"}, 30, 1}},
      {"/s2", {"codex", "Newest", {"/w/feat/sub"}, 50, 1}},
      {"/s3", {"claude-code", "Other", {"/w/feature"}, 90, 1}},
      {"/s4", {"claude-code", "Cursor work", {"/home/u/.cursor/worktrees/x"}, 10, 1}},
  };
  auto worktree = [](const char* path, std::optional<std::string> branch) {
    json f = {{"kind", "worktree"}, {"path", path}, {"details", json::object()}};
    if (branch) f["details"]["branch"] = *branch;
    return f;
  };
  const json report = {{"findings", json::array({worktree("/w/feat", std::nullopt),
                                                 worktree("/home/u/.cursor/worktrees/x", "claude/y"),
                                                 worktree("/repo/.claude/worktrees/z", std::nullopt),
                                                 worktree("/r/fix", "codex/fix-1"), worktree("/r/main", "main"),
                                                 json{{"kind", "artifact"}, {"path", "/w/feat"}}, json(7)})}};
  // The .cursor path names the agent even though the matching transcript is claude-code's and the
  // branch starts with claude/; title, count and time still come from the transcript. Without a
  // transcript the path or the branch prefix decides. The branch main, the artifact and the bare 7
  // get no entry.
  EXPECT_EQ(match_agents(report, index), json::parse(R"({
    "/w/feat": {"agent":"codex","title":"Newest","sessions":2,"lastActive":50,"source":"transcript"},
    "/home/u/.cursor/worktrees/x": {"agent":"cursor","title":"Cursor work","sessions":1,"lastActive":10,"source":"transcript"},
    "/repo/.claude/worktrees/z": {"agent":"claude-code","title":null,"sessions":0,"lastActive":null,"source":"path"},
    "/r/fix": {"agent":"codex","title":null,"sessions":0,"lastActive":null,"source":"branch"}})"));
  EXPECT_EQ(match_agents(json::object(), index), json::object());
}

}  // namespace
}  // namespace sorvane::app::agents
