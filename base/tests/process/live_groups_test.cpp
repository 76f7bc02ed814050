#include "base/process/live_groups.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "base/process/child.h"
#include "fixture.h"
#include "process_watch.h"

namespace sorvane::process {
namespace {

using namespace std::chrono_literals;

Command own_group(std::string script) {
  Command c;
  c.program = "/bin/sh";
  c.args = {"-c", std::move(script)};
  c.envp = {"PATH=/usr/bin:/bin"};
  c.out = Output::Discard;
  c.group = Group::Own;
  return c;
}

// What an interrupt handler does: every running group dies with what it
// started, and nothing new starts after. kill_all() is for a process that
// ends, so it runs in a child process of the test.
TEST(LiveGroups, KillAllEndsEveryGroupAndAdmitsNoMore) {
  testing::TempDir t;
  const std::string pids = t / "pids";
  EXPECT_EXIT(
      {
        std::vector<Child> children;
        for (int i = 0; i < 2; ++i) {
          auto c = Child::spawn(own_group("sleep 60 & echo $! >> '" + pids + "'; wait"));
          if (!c) ::_exit(2);
          children.push_back(std::move(*c));
        }
        // Both background sleeps have written their ids.
        auto lines = [&] {
          const std::string text = testing::read_file(pids);
          return std::count(text.begin(), text.end(), '\n');
        };
        for (int i = 0; i < 1000 && lines() < 2; ++i) ::usleep(10000);
        live_groups::kill_all();
        for (auto& c : children) {
          const auto w = c.wait_until(deadline_after(10s));
          if (w.end != WaitEnd::Ended || w.status.signal != SIGKILL) ::_exit(3);
          c.reap();
        }
        ::_exit(Child::spawn(own_group("exit 0")).ok() ? 4 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  std::istringstream in(testing::read_file(pids));
  int count = 0;
  for (pid_t pid; in >> pid; ++count) EXPECT_TRUE(testing::process_gone(pid)) << pid;
  EXPECT_EQ(count, 2);
}

// A place is given back when its child is reaped, so a long run never
// fills the table.
TEST(LiveGroups, PlacesAreGivenBack) {
  for (int i = 0; i < 3000; ++i) {  // more than the table holds
    int slot = -1;
    {
      live_groups::Entry entry;
      ASSERT_TRUE(entry.admitted());
      slot = entry.publish(1'000'000 + i);  // an id no process has: nothing is ever signalled here
    }
    ASSERT_GE(slot, 0) << i;
    live_groups::leave(slot);
  }
}

}  // namespace
}  // namespace sorvane::process
