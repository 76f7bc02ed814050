// `sorvane caches` (and `system`) run as a program on a fixture home.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fixture.h"
#include "program.h"

namespace sorvane::testing {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

// Checks the cache report from outside: the program is run on a temporary home with two planted
// caches, and its exit status, text and JSON are compared with what those files must give. The
// fixture plants the files before a test starts, and its run helper builds the environment, with
// PATH pointing at an empty folder. Text reports pass through a helper that blanks the elapsed
// time, the one part that varies from run to run, before they are compared.
std::string without_seconds(const std::string& text) {
  // The decimal, the "s." and the spaces are all required, so " in 0.3s. " is replaced while " in
  // 2 items" in the headline stays.
  static const std::regex seconds(R"( in [0-9]+\.[0-9]s\. )");
  return std::regex_replace(text, seconds, " in N.Ns. ");
}

class Caches : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = tmp_.mkdir("home");
    // The sizes differ so that the largest-first order is fixed, and together they give the 6.0 MB
    // of the headline.
    tmp_.write_sized("home/.npm/_cacache/content/blob", 4'000'000);
    tmp_.write_sized("home/.cache/pip/http/blob", 2'000'000);
  }

  ProgramResult run(const std::vector<std::string>& args) const {
    RunOptions o;
    o.env = isolated_env(home_);
    for (auto& e : o.env)
      if (e.rfind("PATH=", 0) == 0) e = "PATH=" + tmp_.mkdir("bin");  // no package tool to ask
    // Colour codes would break the comparisons with plain text.
    o.env.push_back("NO_COLOR=1");
    o.cwd = tmp_.path();
    return run_sorvane(args, o);
  }

  TempDir tmp_;
  std::string home_;
};

TEST_F(Caches, TextReport) {
  auto r = run({"caches"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(without_seconds(r.out),
            "\n"
            "  Caches, models and tool data are holding 6.0 MB  in 2 items\n"
            "\n"
            "    6.0 MB  cheap to rebuild      caches and build output, refilled on demand\n"
            "       0 B  costly to get back    models, images, simulators: re-download to use again\n"
            "       0 B  needs review          archives, volumes, shared data\n"
            "\n"
            "  PACKAGE CACHES  6.0 MB\n"
            "    TIER      SIZE  LAST USED  NAME       CLEANUP / LOCATION\n"
            "    cache   4.0 MB      today  npm cache  npm cache clean --force\n"
            "    cache   2.0 MB      today  pip cache  pip cache purge\n"
            "\n"
            "  Ran 25 detectors in N.Ns. Nothing was changed.\n");
  // The alias gives the same report.
  EXPECT_EQ(without_seconds(run({"system"}).out), without_seconds(r.out));
}

TEST_F(Caches, CategoryFilter) {
  // A repeated category is accepted, and a selection for which no detector runs still ends with
  // status 0.
  auto r = run({"caches", "--category", "xcode", "--category", "xcode"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(without_seconds(r.out),
            "\n"
            "  ✓ No caches, AI models or tool data found.\n"
            "\n"
            "  Ran 0 detectors in N.Ns. Nothing was changed.\n");

  // Upper case and a hyphen are accepted for package_caches. With one row shown, the smaller pip
  // cache is what remains: 1 more, 2.0 MB.
  r = run({"caches", "--category", "PACKAGE-CACHES", "--top", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("    … and 1 more (2.0 MB); use --top or --json\n"));
  EXPECT_THAT(without_seconds(r.out), HasSubstr("Ran 13 detectors in N.Ns."));

  struct Bad {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Bad> bad = {
      {{"caches", "--category", "artifacts"},
       "`artifacts` is not a cache category; use one of: ai_models, containers, xcode, package_caches, android, "
       "editors"},
      {{"system", "--category", "bogus"}, "unknown category `bogus`"},
  };
  for (const auto& b : bad) {
    auto e = run(b.args);
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.out, "");
    EXPECT_THAT(e.err, HasSubstr(b.message));
    // The same mistake with --json moves the error to stdout as a document, and the status stays
    // 2.
    auto args = b.args;
    args.push_back("--json");
    e = run(args);
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(Json::parse(e.out)["error"]["code"], "usage");
  }
}

TEST_F(Caches, JsonReportProfileAndProgress) {
  auto r = run({"--profile", "--progress", "json", "caches", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // On an empty output size() - 2 would wrap around and substr would throw, so the test stops
  // here.
  ASSERT_FALSE(r.out.empty());
  EXPECT_NE(r.out.substr(r.out.size() - 2), "\n\n");
  auto doc = Json::parse(r.out);
  EXPECT_EQ(doc["scanned_roots"], Json::array());
  EXPECT_EQ(doc["dormant_after_days"], 30);
  ASSERT_EQ(doc["findings"].size(), 2u);
  EXPECT_EQ(doc["findings"][0]["kind"], "npm-cache");  // largest first
  EXPECT_EQ(doc["findings"][1]["kind"], "pip-cache");
  EXPECT_EQ(doc["stale_metadata"], Json::array());

  std::istringstream err(r.err);
  std::string line;
  std::size_t detectors = 0, profile_lines = 0;
  bool message = false;
  while (std::getline(err, line)) {
    // Profile lines share stderr with the JSON events and are told apart by their indent; they
    // must be skipped before the parser, which would throw on them.
    if (line.rfind("  ", 0) == 0) {
      ++profile_lines;
      continue;
    }
    auto event = nlohmann::json::parse(line);
    if (event["event"] == "detector") ++detectors;
    if (event["event"] == "message")
      message = event["message"] == "Checking caches, AI models, Docker, Xcode and editors";
  }
  EXPECT_EQ(detectors, 25u);
  EXPECT_TRUE(message);
  EXPECT_EQ(profile_lines, 26u);  // the header and one line per detector
}

}  // namespace
}  // namespace sorvane::testing
