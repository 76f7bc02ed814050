/*
 * Pins three steps around a cleanup: reading a request from JSON, turning a job into the program's
 * argument list, and refusing a job that nothing narrows down. Each function is tested by itself,
 * mostly through tables of named cases. The argument lists are compared whole, so order and
 * repeats matter as much as content.
 */
#include "reclaim/clean_args.h"

#include <gtest/gtest.h>

#include "reclaim/reclaim_request.h"

namespace sorvane::app::reclaim {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

// The base job gives "--days 30" and no "--no-gh"; a test then changes just the fields it is
// about.
CleanJob job(std::vector<std::string> scopes, std::vector<std::string> ids = {}) {
  CleanJob j;
  j.roots = {"/home/u/src"};
  j.scopes = std::move(scopes);
  j.ids = std::move(ids);
  j.dormant_days = 30;
  j.github = true;
  return j;
}

TEST(ReadReclaimRequest, ObjectAndArrayForms) {
  // No want means the value must be refused; an empty error then leaves the refusal's text
  // unchecked.
  struct Case {
    const char* name;
    json value;
    std::optional<ReclaimRequest> want;
    std::string error;
  };
  // The array form is read by position: ids, scopes, includeExpensive, then an optional
  // stripArtifacts. Two values therefore fail just like an object without includeExpensive, and a
  // fifth value is refused. An unknown key in an object, such as "x", is ignored.
  const std::vector<Case> cases = {
      {"object", json::parse(R"({"ids":["a1"],"scopes":["caches"],"includeExpensive":true,"stripArtifacts":true,"x":1})"),
       ReclaimRequest{{"a1"}, {"caches"}, true, true}, ""},
      {"strip missing means false", json::parse(R"({"ids":[],"scopes":[],"includeExpensive":false})"),
       ReclaimRequest{{}, {}, false, false}, ""},
      {"three values", json::parse(R"([["a1"],["worktrees"],true])"), ReclaimRequest{{"a1"}, {"worktrees"}, true, false}, ""},
      {"four values", json::parse(R"([["a1"],[],false,true])"), ReclaimRequest{{"a1"}, {}, false, true}, ""},
      {"no includeExpensive", json::parse(R"({"ids":[],"scopes":[]})"), std::nullopt, "missing field `includeExpensive`"},
      {"two values", json::parse(R"([[],[]])"), std::nullopt, "missing field `includeExpensive`"},
      {"null ids", json::parse(R"({"ids":null,"scopes":[],"includeExpensive":false})"), std::nullopt, ""},
      {"number id", json::parse(R"({"ids":[7],"scopes":[],"includeExpensive":false})"), std::nullopt, ""},
      {"number flag", json::parse(R"({"ids":[],"scopes":[],"includeExpensive":1})"), std::nullopt, ""},
      {"five values", json::parse(R"([[],[],false,false,1])"), std::nullopt, ""},
      {"a text", json("ids"), std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read_reclaim_request(c.value);
    if (c.want) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(*r, *c.want);
    } else {
      ASSERT_FALSE(r.ok());
      if (!c.error.empty()) {
        EXPECT_EQ(r.error(), c.error);
      }
    }
  }
}

TEST(CleanArgs, JobToArguments) {
  // The two flags say which options the program takes: the first adds "--progress json", the
  // second lets the job's skip paths through.
  const state::CliLocation progress{"/p", "1", true, false, "env"};
  const state::CliLocation skip{"/p", "1", false, true, "env"};
  const state::CliLocation plain{"/p", "1", false, false, "env"};

  CleanJob full = job({"worktrees", "caches"}, {"a1", "b2"});
  full.include_expensive = true;
  full.github = false;
  EXPECT_EQ(clean_args(full, progress),
            (Args{"clean", "/home/u/src", "--worktrees", "--caches", "--only", "a1", "--only", "b2", "--tier",
                  "regenerable_expensive", "--days", "30", "--no-gh", "--yes", "--json", "--progress", "json"}));

  struct Case {
    const char* name;
    CleanJob job;
    state::CliLocation location;
    Args want;
  };
  // "bogus" is dropped while the repeated "artifacts" stays. An age of 14 becomes "14d", and zero
  // dormant days are still passed as "--days 0".
  CleanJob rule = job({"artifacts", "bogus", "artifacts"});
  rule.older_than_days = 14;
  rule.dormant_days = 0;
  CleanJob strip = job({"caches"}, {"/w/x"});
  strip.strip_artifacts = true;
  CleanJob skipping = job({"caches"});
  skipping.skip = {"/s1", "/s2"};
  CleanJob dashed = job({}, {"a1"});
  // The leading dash would make this root read as an option, so it is passed as "./-rf"; "/ok"
  // stays as it is.
  dashed.roots = {"-rf", "/ok"};
  // Roots are passed when the scopes are empty or name "worktrees" or "artifacts". "caches" alone
  // brings none, and neither does a list holding just unknown words.
  const std::vector<Case> cases = {
      {"only caches: no roots", job({"caches"}), plain, {"clean", "--caches", "--days", "30", "--yes", "--json"}},
      {"no scopes: roots, no scope option", job({}, {"a1"}), plain,
       {"clean", "/home/u/src", "--only", "a1", "--days", "30", "--yes", "--json"}},
      {"unknown word only: neither", job({"bogus"}, {"a1"}), plain,
       {"clean", "--only", "a1", "--days", "30", "--yes", "--json"}},
      {"rule: repeats kept, age before days", rule, plain,
       {"clean", "/home/u/src", "--artifacts", "--artifacts", "--older-than", "14d", "--days", "0", "--yes", "--json"}},
      {"strip without worktrees scope", strip, plain,
       {"clean", "--caches", "--strip-artifacts", "--only", "/w/x", "--days", "30", "--yes", "--json"}},
      {"skip only when supported", skipping, skip,
       {"clean", "--caches", "--days", "30", "--yes", "--json", "--skip", "/s1", "--skip", "/s2"}},
      {"skip unsupported", skipping, plain, {"clean", "--caches", "--days", "30", "--yes", "--json"}},
      {"a root that reads as an option", dashed, plain,
       {"clean", "./-rf", "/ok", "--only", "a1", "--days", "30", "--yes", "--json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clean_args(c.job, c.location), c.want);
  }
}

TEST(RefuseUnboundedJob, OnlyAJobThatWouldCleanEveryScope) {
  EXPECT_TRUE(refuse_unbounded_job(job({})));
  // Scope words are case-sensitive, so "Caches" counts as unknown. With no known scope and no ids,
  // this job is as unbounded as the empty one.
  EXPECT_TRUE(refuse_unbounded_job(job({"bogus", "Caches"})));
  EXPECT_FALSE(refuse_unbounded_job(job({"caches"})));
  EXPECT_FALSE(refuse_unbounded_job(job({}, {"a1"})));
  CleanJob strip = job({});
  strip.strip_artifacts = true;  // selects the worktree scope alone
  EXPECT_FALSE(refuse_unbounded_job(strip));
}

}  // namespace
}  // namespace sorvane::app::reclaim
