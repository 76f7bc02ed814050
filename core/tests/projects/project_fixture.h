#pragma once
// Repositories back-dated to a chosen idleness, and a git runner that reads
// none of the user's configuration, for the project scan's tests.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/rfc3339.h"
#include "fixture.h"
#include "fixture_git.h"
#include "sorvane/git.h"

namespace sorvane::testing {

class ProjectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GitFixture::available()) GTEST_SKIP() << "git is not installed";
    g_.emplace(t_);
    g_->isolate_process_env();
    auto git = git::Git::create(std::chrono::seconds(60), 2);
    ASSERT_TRUE(git.ok());
    git_.emplace(std::move(git.value()));
  }

  // Seconds of a moment `days` (and an hour, so whole days are unambiguous) ago.
  std::int64_t days_ago(std::int64_t days) const { return now_ - days * kDay - 3600; }

  // A clean repository whose only commit (with .gitignore holding `ignore`)
  // and git stamps are `idle_days` old.
  std::string idle_repo(std::string_view rel, std::int64_t idle_days, const std::vector<std::string>& ignore) {
    const std::int64_t date = days_ago(idle_days);
    const std::string repo = g_->repo_with_commit(rel, date);
    std::string patterns;
    for (const auto& p : ignore) patterns += p + "\n";
    g_->commit(repo, ".gitignore", patterns, date);
    g_->stamp_gitdir(repo + "/.git", date);
    return repo;
  }

  TempDir t_;
  std::optional<GitFixture> g_;
  std::optional<git::Git> git_;
  const std::int64_t now_ = now_secs();
  const std::chrono::system_clock::time_point now_tp_ =
      std::chrono::system_clock::time_point(std::chrono::seconds(now_));
};

}  // namespace sorvane::testing
