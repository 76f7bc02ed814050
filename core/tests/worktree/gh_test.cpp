#include "sorvane/worktree/gh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "fixture.h"
#include "fixture_git.h"
#include "process_watch.h"

namespace sorvane::worktree {
namespace {

using namespace std::chrono_literals;
using testing::GitFixture;
using testing::TempDir;

TEST(ParseRemote, AcceptsOnlyPlainOwnerRepoSpecs) {
  struct Case {
    const char* url;
    const char* spec;  // nullptr: none
  };
  const Case cases[] = {
      {"forge:Acme/widgets.git", "forge/Acme/widgets"},
      {"ssh://FORGE:22/Acme/widgets.git/", "forge/Acme/widgets"},
      {"git+ssh://forge/Acme/widgets", "forge/Acme/widgets"},
      {"ssh+git://forge/Acme/widgets", "forge/Acme/widgets"},
      {"git://forge/Acme/widgets", "forge/Acme/widgets"},
      {"https://github.com/acme/widgets.git", "github.com/acme/widgets"},
      {"http://github.com/acme/widgets", "github.com/acme/widgets"},
      {"git@github.com:acme/widgets.git", "github.com/acme/widgets"},
      {"ssh://git@github.com/acme/widgets.git", "github.com/acme/widgets"},
      // Credentials are dropped, whatever they hold.
      {"https://user:s3cret@github.com/acme/widgets.git", "github.com/acme/widgets"},
      {"https://user:p@ss@github.com/acme/widgets", "github.com/acme/widgets"},
      {"https://x-access-token:ghp_abc@GitHub.Example.COM:8443/acme/widgets", "github.example.com/acme/widgets"},
      {"deploy@ghe.corp.example:team/tool_v2.git", "ghe.corp.example/team/tool_v2"},
      {"https://ghe.corp.example//team/tool//", "ghe.corp.example/team/tool"},
      {"forge:Acme/widgets.git.git", "forge/Acme/widgets.git"},
      {"forge:Acme/widgets.GIT", "forge/Acme/widgets.GIT"},
      // Refused.
      {"ssh://forge/group/sub/repo", nullptr},
      {"file:///srv/widgets.git", nullptr},
      {"HTTPS://forge/Acme/widgets", nullptr},
      {"forge:/Acme/widgets", nullptr},
      {"/srv/widgets", nullptr},
      {"forge:widgets", nullptr},
      {"ssh://forge", nullptr},
      {"a/b:Acme/widgets", nullptr},
      {":Acme/widgets", nullptr},
      {"forge:Ac me/widgets", nullptr},
      {"forge:Acme/wid;gets", nullptr},
      {"forge:../widgets", nullptr},
      {"forge:Acme/.git", nullptr},
      {"https://@/acme/widgets", nullptr},
      {"-oProxyCommand=x:acme/widgets", nullptr},
      {"-forge:acme/widgets", nullptr},
      {"forge:Acme/wid\xc3\xa9gets", nullptr},
      {"", nullptr},
      {"garbage", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = gh::parse_remote(c.url);
    if (c.spec)
      EXPECT_EQ(got, std::optional<std::string>(c.spec)) << c.url;
    else
      EXPECT_FALSE(got) << c.url << " gave " << *got;
  }
}

TEST(IsSha, FortyOrSixtyFourHexDigits) {
  EXPECT_TRUE(gh::is_sha(std::string(40, 'a')));
  EXPECT_TRUE(gh::is_sha(std::string(64, 'F')));
  EXPECT_TRUE(gh::is_sha("0123456789abcdefABCDEF0123456789abcdef01"));
  EXPECT_FALSE(gh::is_sha(std::string(39, 'a')));
  EXPECT_FALSE(gh::is_sha(std::string(41, 'a')));
  EXPECT_FALSE(gh::is_sha(std::string(39, 'a') + "g"));
  EXPECT_FALSE(gh::is_sha(""));
}

TEST(ParseGhJson, RepoInfoNeedsBothNonEmptyStrings) {
  EXPECT_EQ(gh::parse_repo_info(R"({"defaultBranchRef":{"name":"main"},"owner":{"login":"acme","id":"x"}})"),
            (RepoFacts{"main", "acme"}));
  EXPECT_FALSE(gh::parse_repo_info(R"({"defaultBranchRef":{"name":""},"owner":{"login":"acme"}})"));
  EXPECT_FALSE(gh::parse_repo_info(R"({"defaultBranchRef":null,"owner":{"login":"acme"}})"));
  EXPECT_FALSE(gh::parse_repo_info(R"({"defaultBranchRef":{"name":"main"},"owner":{"login":7}})"));
  EXPECT_FALSE(gh::parse_repo_info("not json"));
  EXPECT_FALSE(gh::parse_repo_info("[]"));
}

TEST(ParseGhJson, PrListSkipsUnusableElements) {
  const auto prs = gh::parse_prs(R"([
    {"number":1,"headRefOid":"a","mergedAt":"2024-01-01T00:00:00Z","url":"u1","baseRefName":"main","headRepositoryOwner":{"login":"acme"}},
    {"number":2,"headRefOid":"b","url":"u2","baseRefName":"main","headRepositoryOwner":{"login":"acme"}},
    {"number":3,"headRefOid":"c","mergedAt":"","url":"u3","baseRefName":"main","headRepositoryOwner":{"login":"acme"}},
    {"number":-4,"headRefOid":"d","mergedAt":"t","url":"u4","baseRefName":"main","headRepositoryOwner":{"login":"acme"}},
    {"number":5.5,"headRefOid":"e","mergedAt":"t","url":"u5","baseRefName":"main","headRepositoryOwner":{"login":"acme"}},
    {"number":6,"headRefOid":"f","mergedAt":"t","url":"u6","baseRefName":"main","headRepositoryOwner":null},
    {"number":7,"headRefOid":"g","mergedAt":"t","url":"u7","baseRefName":"dev","headRepositoryOwner":{"login":"x"}},
    "junk"
  ])");
  ASSERT_TRUE(prs);
  ASSERT_EQ(prs->size(), 2u);
  EXPECT_EQ((*prs)[0], (Pr{1, "a", "2024-01-01T00:00:00Z", "u1", "main", "acme"}));
  EXPECT_EQ((*prs)[1].number, 7u);
  EXPECT_EQ(gh::parse_prs("[]"), std::optional<std::vector<Pr>>(std::vector<Pr>{}));
  EXPECT_FALSE(gh::parse_prs(R"({"number":1})"));
  EXPECT_FALSE(gh::parse_prs("oops"));
}

TEST(Relevant, DefaultBranchExactlyOwnerIgnoringCase) {
  const Pr pr{1, "a", "t", "u", "main", "ACME"};
  EXPECT_TRUE(gh::relevant(pr, "main", "acme"));
  EXPECT_FALSE(gh::relevant(pr, "develop", "acme"));
  EXPECT_FALSE(gh::relevant(pr, "Main", "acme"));
  EXPECT_FALSE(gh::relevant(pr, "main", "someone-else"));
}

TEST(Decide, HeadMatchBeforeLatestTiesToTheLaterListed) {
  const std::string head = "ABCDEF0123456789abcdef0123456789abcdef01";
  std::string lower = head;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  const auto pr = [](std::uint64_t n, std::string oid, std::string at) { return Pr{n, oid, at, "u", "main", "o"}; };
  using gh::Decision;
  using gh::Pick;
  struct Case {
    const char* name;
    std::vector<Pr> prs;
    std::optional<Decision> want;
  };
  const Case cases[] = {
      {"empty", {}, std::nullopt},
      {"match ignoring case", {pr(1, "x", "2024-02"), pr(2, lower, "2024-01")}, Decision{Pick::HeadMatch, 1}},
      {"latest match", {pr(1, head, "2024-03"), pr(2, head, "2024-01")}, Decision{Pick::HeadMatch, 0}},
      {"equal match times", {pr(1, head, "2024-01"), pr(2, head, "2024-01")}, Decision{Pick::HeadMatch, 1}},
      {"no match: latest", {pr(1, "x", "2024-01"), pr(2, "y", "2024-05"), pr(3, "z", "2024-02")},
       Decision{Pick::Latest, 1}},
      {"no match: equal times", {pr(1, "x", "2024-05"), pr(2, "y", "2024-05")}, Decision{Pick::Latest, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(gh::decide(head, c.prs), c.want) << c.name;
}

TEST(VerdictReason, OnlySquashAndDivergeCarryOne) {
  const Verdict squashed{Verdict::Squashed{MergedPr{42, "u"}}};
  EXPECT_EQ(squashed.reason(), "clean, squash-merged in PR #42");
  EXPECT_EQ(Verdict{Verdict::Diverged{"text"}}.reason(), "text");
  EXPECT_FALSE(Verdict{}.reason());
  EXPECT_FALSE(Verdict{Verdict::Failed{"m"}}.reason());
  EXPECT_EQ(to_json(MergedPr{7, "https://x/7"}).dump(), R"({"number":7,"url":"https://x/7"})");
}

// A repository with a GitHub-looking origin, a worktree on `feature` and a
// fake gh whose answers the test writes.
class GhVerdict : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GitFixture::available()) GTEST_SKIP() << "git not found";
    g_.isolate_process_env();
    repo_ = g_.repo_with_commit("repo");
    g_.git(repo_, {"remote", "add", "origin", "git@github.com:acme/widgets.git"});
    wt_ = g_.add_worktree(repo_, "wt", "feature");
    g_.commit(wt_, "a.txt", "a");
    auto git = git::Git::create(30s, 2);
    ASSERT_TRUE(git);
    git_.emplace(std::move(git).value());
  }

  std::string pr_json(std::uint64_t n, const std::string& oid, const std::string& at = "2024-01-01T00:00:00Z",
                      const std::string& base = "main", const std::string& owner = "acme") const {
    return R"({"number":)" + std::to_string(n) + R"(,"headRefOid":")" + oid + R"(","mergedAt":")" + at +
           R"(","url":"https://github.com/acme/widgets/pull/)" + std::to_string(n) + R"(","baseRefName":")" +
           base + R"(","headRepositoryOwner":{"login":")" + owner + R"("}})";
  }

  // `prs` is the answer of `gh pr list` for the head branch `feature`.
  void fake_gh(const std::string& prs, const std::string& repo_view =
                                           R"({"defaultBranchRef":{"name":"main"},"owner":{"login":"acme"}})") {
    t_.script("bin/gh", "printf '%s\\n' \"$*\" >> '" + (t_ / "gh.log") +
                            "'\n"
                            "case \"$1\" in\n"
                            "  repo) printf '%s' '" +
                            repo_view +
                            "' ;;\n"
                            "  pr) if [ \"$8\" = feature ]; then printf '%s' '" +
                            prs +
                            "'; else printf '[]'; fi ;;\n"
                            "esac\n");
  }

  std::optional<Gh> client(std::chrono::nanoseconds limit = kGhTimeout) const {
    return Gh::with_env(system::SystemEnv::from_vars({{"PATH", t_ / "bin"}, {"GH_PAGER", "less"}}), t_ / "home",
                        limit);
  }

  std::vector<std::string> gh_log() const {
    std::vector<std::string> lines;
    const std::string text = testing::read_file(t_ / "gh.log");
    std::size_t pos = 0;
    while (pos < text.size()) {
      const auto nl = text.find('\n', pos);
      lines.push_back(text.substr(pos, nl - pos));
      pos = nl + 1;
    }
    return lines;
  }

  TempDir t_;
  GitFixture g_{t_};
  std::string repo_;
  std::string wt_;
  std::optional<git::Git> git_;
};

TEST_F(GhVerdict, NoGhNoClient) {
  EXPECT_FALSE(client());
  t_.mkdir("bin");
  EXPECT_FALSE(Gh::with_env(system::SystemEnv::from_vars({}), std::nullopt));
}

TEST_F(GhVerdict, SquashedWhenThePrHeadIsHeadAndArgumentsAreExact) {
  fake_gh("[" + pr_json(42, g_.head(wt_)) + "]");
  const auto gh = client();
  ASSERT_TRUE(gh);
  const auto v = gh->verdict(*git_, wt_, "feature");
  ASSERT_TRUE(v.squashed());
  EXPECT_EQ(v.squashed()->pr, (MergedPr{42, "https://github.com/acme/widgets/pull/42"}));
  EXPECT_EQ(gh_log(), (std::vector<std::string>{
                          "repo view github.com/acme/widgets --json defaultBranchRef,owner",
                          "pr list --repo github.com/acme/widgets --state merged --head feature --limit 100 --json "
                          "number,headRefOid,mergedAt,url,baseRefName,headRepositoryOwner"}));
  EXPECT_EQ(gh->calls(), 2u);
}

TEST_F(GhVerdict, GhSeesTheFixedQuietVariablesOverTheUserEnvironment) {
  t_.script("bin/gh", "printf '%s|%s|%s|%s|%s' \"$GH_PAGER\" \"$NO_COLOR\" \"$DO_NOT_TRACK\" \"$HOME\" \"$PWD\" > '" +
                          (t_ / "env") + "'; exit 1");
  const auto gh = client();
  ASSERT_TRUE(gh);
  EXPECT_TRUE(gh->verdict(*git_, wt_, "feature").failed());
  EXPECT_EQ(testing::read_file(t_ / "env"), "cat|1|1|" + (t_ / "home") + "|/");
}

TEST_F(GhVerdict, DescendantPrHeadIsSquashedLaterCommitsDiverge) {
  const std::string base = g_.head(wt_);
  // A PR head that contains HEAD: the branch went on upstream.
  g_.branch(repo_, "ahead", base);
  const std::string ahead_dir = g_.add_worktree_existing(repo_, "ahead", "ahead");
  g_.commit(ahead_dir, "b.txt", "b");
  fake_gh("[" + pr_json(7, g_.head(ahead_dir)) + "]");
  auto v = client()->verdict(*git_, wt_, "feature");
  EXPECT_TRUE(v.squashed());

  // HEAD one, then two commits past the merged head.
  fake_gh("[" + pr_json(7, base) + "]");
  g_.commit(wt_, "c.txt", "c");
  v = client()->verdict(*git_, wt_, "feature");
  EXPECT_EQ(v.reason(), "PR #7 was merged, but 1 local commit came after it");
  g_.commit(wt_, "d.txt", "d");
  v = client()->verdict(*git_, wt_, "feature");
  EXPECT_EQ(v.reason(), "PR #7 was merged, but 2 local commits came after it");

  // A head git does not know, and one that is no commit id at all.
  for (const std::string& oid : {std::string(40, 'e'), std::string("main")}) {
    fake_gh("[" + pr_json(9, oid) + "]");
    v = client()->verdict(*git_, wt_, "feature");
    ASSERT_TRUE(v.diverged()) << oid;
    EXPECT_EQ(v.reason(), "PR #9 was merged, but HEAD is not the commit that was merged");
  }
}

TEST_F(GhVerdict, IrrelevantPrsAndMissingFactsAreInconclusive) {
  const std::string head = g_.head(wt_);
  fake_gh("[" + pr_json(1, head, "t", "develop") + "," + pr_json(2, head, "t", "main", "forker") + "]");
  EXPECT_TRUE(client()->verdict(*git_, wt_, "feature").inconclusive());

  fake_gh("[" + pr_json(3, head, "t", "main", "ACME") + "]");
  EXPECT_TRUE(client()->verdict(*git_, wt_, "feature").squashed());

  const auto gh = client();
  EXPECT_TRUE(gh->verdict(*git_, wt_, "(detached)").inconclusive());
  EXPECT_TRUE(gh->verdict(*git_, wt_, "").inconclusive());
  EXPECT_EQ(gh->calls(), 0u);

  // No remote that parses.
  g_.git(repo_, {"remote", "set-url", "origin", "/srv/widgets.git"});
  EXPECT_TRUE(gh->verdict(*git_, wt_, "feature").inconclusive());
  EXPECT_EQ(gh->calls(), 0u);
}

TEST_F(GhVerdict, RemoteChoiceConfiguredThenOriginThenTheOnlyOne) {
  const std::string head = g_.head(wt_);
  fake_gh("[" + pr_json(5, head) + "]");
  g_.git(repo_, {"remote", "add", "fork", "https://github.com/me/widgets.git"});
  g_.git(repo_, {"config", "branch.feature.remote", "fork"});
  const auto gh = client();
  EXPECT_TRUE(gh->verdict(*git_, wt_, "feature").squashed());
  EXPECT_EQ(gh_log().front(), "repo view github.com/me/widgets --json defaultBranchRef,owner");

  // An unparsable configured remote falls back to origin.
  g_.git(repo_, {"remote", "set-url", "fork", "file:///srv/x.git"});
  EXPECT_TRUE(client()->verdict(*git_, wt_, "feature").squashed());

  // "." and an unlisted name are ignored.
  g_.git(repo_, {"config", "branch.feature.remote", "."});
  EXPECT_TRUE(client()->verdict(*git_, wt_, "feature").squashed());
  g_.git(repo_, {"config", "branch.feature.remote", "nowhere"});
  EXPECT_TRUE(client()->verdict(*git_, wt_, "feature").squashed());

  // Two remotes, neither origin nor configured.
  g_.git(repo_, {"remote", "rename", "origin", "upstream"});
  EXPECT_TRUE(client()->verdict(*git_, wt_, "feature").inconclusive());
  // The only remote counts whatever its name.
  g_.git(repo_, {"remote", "remove", "fork"});
  EXPECT_TRUE(client()->verdict(*git_, wt_, "feature").squashed());
}

TEST_F(GhVerdict, UpstreamMergeRefNamesTheHeadBranch) {
  const std::string head = g_.head(wt_);
  fake_gh("[" + pr_json(5, head) + "]");
  g_.git(repo_, {"config", "branch.x.merge", "refs/heads/feature"});
  EXPECT_TRUE(client()->verdict(*git_, wt_, "x").squashed());
  g_.git(repo_, {"config", "branch.x.merge", "refs/heads/"});
  EXPECT_TRUE(client()->verdict(*git_, wt_, "x").inconclusive());
  EXPECT_NE(gh_log().back().find(" --head x "), std::string::npos) << gh_log().back();
  // A head branch that looks like an option never reaches gh.
  g_.git(repo_, {"config", "branch.x.merge", "refs/heads/--web"});
  const auto before = gh_log().size();
  EXPECT_TRUE(client()->verdict(*git_, wt_, "x").inconclusive());
  EXPECT_EQ(gh_log().size(), before + 1);  // the repo view only
}

TEST_F(GhVerdict, CachesQueriesAndStopsAskingAnUnreachableHost) {
  const std::string head = g_.head(wt_);
  fake_gh("[" + pr_json(5, head) + "]");
  const std::string wt2 = g_.add_worktree(repo_, "wt2", "other");
  const std::string wt3 = g_.add_worktree_existing(repo_, "wt3", "feature~0", true);
  {
    const auto gh = client();
    const auto v = gh->verdicts(*git_, {{wt_, "feature"}, {wt2, "other"}, {wt_, "feature"}, {wt3, "(detached)"}});
    ASSERT_EQ(v.size(), 4u);
    EXPECT_TRUE(v[0].squashed());
    EXPECT_TRUE(v[1].inconclusive());
    EXPECT_TRUE(v[2].squashed());
    EXPECT_TRUE(v[3].inconclusive());
    EXPECT_EQ(gh->calls(), 3u);  // one repo view, two pr lists
  }

  // repo view fails: the host is marked, later repositories on it cost nothing.
  t_.script("bin/gh", "printf '%s\\n' \"$*\" >> '" + (t_ / "gh.log") + "'; exit 1");
  const auto gh = client();
  auto v = gh->verdict(*git_, wt_, "feature");
  ASSERT_TRUE(v.failed());
  EXPECT_EQ(v.failed()->message, "gh could not reach github.com (signed in? online?)");
  g_.git(repo_, {"remote", "set-url", "origin", "https://github.com/other/repo"});
  v = gh->verdict(*git_, wt2, "other");
  ASSERT_TRUE(v.failed());
  EXPECT_EQ(v.failed()->message, "gh could not reach github.com (signed in? online?)");
  EXPECT_EQ(gh->calls(), 1u);
}

TEST_F(GhVerdict, PrListFailureNamesTheRepositoryWithoutCredentials) {
  g_.git(repo_, {"remote", "set-url", "origin", "https://bot:hunter2@github.com/acme/widgets.git"});
  fake_gh("not json");
  const auto v = client()->verdict(*git_, wt_, "feature");
  ASSERT_TRUE(v.failed());
  EXPECT_EQ(v.failed()->message, "gh could not list github.com/acme/widgets's merged PRs");
  for (const auto& line : gh_log()) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

TEST_F(GhVerdict, HangingGhCostsTheLimitAndLeavesNoProcess) {
  const std::string sleep = testing::find_program("sleep");
  ASSERT_FALSE(sleep.empty());
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"hangs", sleep + " 60 & echo $! > '" + (t_ / "pid") + "'; wait"},
      {"grandchild holds the pipe",
       sleep + " 60 & echo $! > '" + (t_ / "pid") +
           R"('; printf '{"defaultBranchRef":{"name":"main"},"owner":{"login":"acme"}}')"},
  };
  for (const auto& c : cases) {
    ::unlink((t_ / "pid").c_str());
    t_.script("bin/gh", c.body);
    const auto gh = client(1s);
    const auto start = std::chrono::steady_clock::now();
    const auto v = gh->verdict(*git_, wt_, "feature");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(v.failed()) << c.name;
    EXPECT_LT(took, 1s + 8s) << c.name;
    const pid_t pid = testing::pid_from(t_ / "pid");
    ASSERT_GT(pid, 0) << c.name;
    EXPECT_TRUE(testing::process_gone(pid)) << c.name;
  }
}

}  // namespace
}  // namespace sorvane::worktree
