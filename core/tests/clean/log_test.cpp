#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "fixture.h"
#include "sorvane/clean/log.h"
#include "sorvane/version.h"

namespace sorvane::clean {
namespace {

using sorvane::testing::read_file;
using sorvane::testing::TempDir;

TEST(DefaultLogPath, Table) {
  struct Case {
    std::optional<std::string_view> xdg;
    const char* path;
  };
  const Case cases[] = {
      {std::nullopt, "/home/u/.local/state/sorvane/actions.log"},
      {"", "/home/u/.local/state/sorvane/actions.log"},
      {"state", "/home/u/.local/state/sorvane/actions.log"},
      {"/var/st", "/var/st/sorvane/actions.log"},
      {"/var/st/", "/var/st/sorvane/actions.log"},
  };
  for (const auto& c : cases) EXPECT_EQ(default_log_path("/home/u", c.xdg), c.path) << c.xdg.value_or("(unset)");
}

PlanItem trash_item() {
  PlanItem item;
  item.id = "npm";
  item.category = Category::PackageCaches;
  item.kind = "npm";
  item.name = "npm";
  item.path = "/home/u/.npm/\xFF";
  item.size_bytes = 1234;
  item.action = ActionKind::Trash;
  item.paths = {item.path};
  return item;
}

std::string version() { return kToolVersion; }

TEST(ActionLog, LinesByteForByte) {
  TempDir tmp;
  const std::string path = tmp / "state/sorvane/actions.log";  // folders do not exist yet
  auto opened = ActionLog::open(path);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  const ActionLog log = std::move(*opened).with_actor("app").with_clock([] { return std::int64_t{1'700'000'000}; });

  const PlanItem item = trash_item();
  ItemResult r;
  r.outcome = Outcome::Done;
  r.freed_bytes = 1000;
  r.destination = "Trash";
  r.message = "moved to the Trash";
  r.trashed = {{item.path, "/t/files/x"}};
  ASSERT_TRUE(log.record_attempt(item).ok());
  ASSERT_TRUE(log.record(item, r).ok());

  PlanItem cmd;
  cmd.id = "go";
  cmd.category = Category::PackageCaches;
  cmd.kind = "go";
  cmd.path = "/home/u/go";
  cmd.action = ActionKind::Command;
  ASSERT_TRUE(log.record(cmd, ItemResult::skipped("")).ok());

  const std::string R = "\xEF\xBF\xBD";
  const std::string v = version();
  EXPECT_EQ(read_file(path),
            "{\"action\":\"trash\",\"actor\":\"app\",\"category\":\"package_caches\",\"command\":[],\"id\":\"npm\","
            "\"kind\":\"npm\",\"outcome\":\"attempt\",\"paths\":[\"/home/u/.npm/" + R + "\"],\"size_bytes\":1234,"
            "\"target\":\"/home/u/.npm/" + R + "\",\"tool_version\":\"" + v + "\",\"ts\":\"2023-11-14T22:13:20Z\"}\n"
            "{\"action\":\"trash\",\"actor\":\"app\",\"category\":\"package_caches\",\"command\":[],"
            "\"destination\":\"Trash\",\"freed_bytes\":1000,\"id\":\"npm\",\"kind\":\"npm\","
            "\"message\":\"moved to the Trash\",\"outcome\":\"done\",\"paths\":[\"/home/u/.npm/" + R + "\"],"
            "\"size_bytes\":1234,\"target\":\"/home/u/.npm/" + R + "\",\"tool_version\":\"" + v + "\","
            "\"trashed\":[{\"location\":\"/t/files/x\",\"original\":\"/home/u/.npm/" + R + "\"}],"
            "\"ts\":\"2023-11-14T22:13:20Z\"}\n"
            "{\"action\":\"command\",\"actor\":\"app\",\"category\":\"package_caches\",\"command\":[],"
            "\"destination\":null,\"freed_bytes\":0,\"id\":\"go\",\"kind\":\"go\",\"message\":\"\","
            "\"outcome\":\"skipped\",\"paths\":[],\"size_bytes\":0,\"target\":\"/home/u/go\","
            "\"tool_version\":\"" + v + "\",\"trashed\":[],\"ts\":\"2023-11-14T22:13:20Z\"}\n");
}

TEST(ActionLog, ActorRules) {
  TempDir tmp;
  struct Case {
    std::optional<std::string> actor;
    bool kept;
  };
  const Case cases[] = {
      {"app", true},
      {"ci-2.run_x", true},
      {std::string(32, 'a'), true},
      {std::string(33, 'a'), false},
      {"App", false},
      {"", false},
      {"a b", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto log = ActionLog::open(tmp / "a.log");
    ASSERT_TRUE(log.ok());
    const ActionLog tagged = std::move(*log).with_actor("first").with_actor(c.actor);
    EXPECT_EQ(tagged.actor().has_value(), c.kept) << c.actor.value_or("(none)");
    if (c.kept) {
      EXPECT_EQ(*tagged.actor(), *c.actor);
    }
  }
  auto log = ActionLog::open(tmp / "b.log");
  ASSERT_TRUE(log.ok());
  const ActionLog plain = std::move(*log).with_actor("App");
  ASSERT_TRUE(plain.record_attempt(trash_item()).ok());
  EXPECT_EQ(read_file(tmp / "b.log").find("actor"), std::string::npos);
}

TEST(ActionLog, AppendsAcrossOpensWithCreateMode) {
  TempDir tmp;
  const std::string path = tmp / "x/actions.log";
  const mode_t old_mask = ::umask(022);
  for (int run = 0; run < 2; ++run) {
    auto log = ActionLog::open(path);
    ASSERT_TRUE(log.ok());
    ASSERT_TRUE(log->write(Json{{"run", run}}).ok());
  }
  ::umask(old_mask);
  EXPECT_EQ(read_file(path), "{\"run\":0}\n{\"run\":1}\n");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // 0666 less the umask
}

TEST(ActionLog, LinesOfManyThreadsStayWhole) {
  TempDir tmp;
  auto opened = ActionLog::open(tmp / "actions.log");
  ASSERT_TRUE(opened.ok());
  const ActionLog& log = *opened;
  const std::string filler(3000, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) ASSERT_TRUE(log.write(Json{{"t", t}, {"pad", filler}}).ok());
    });
  for (auto& th : threads) th.join();
  const std::string text = read_file(tmp / "actions.log");
  std::size_t lines = 0, start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1, ++lines)
    EXPECT_TRUE(Json::accept(text.substr(start, nl - start)));
  EXPECT_EQ(lines, 100u);
}

TEST(ActionLog, OpenFailsWhenAFolderIsAFile) {
  TempDir tmp;
  tmp.write("blocker", "x");
  auto log = ActionLog::open(tmp / "blocker/sorvane/actions.log");
  ASSERT_FALSE(log.ok());
  EXPECT_NE(log.error().text().find("os error"), std::string::npos);
}

}  // namespace
}  // namespace sorvane::clean
