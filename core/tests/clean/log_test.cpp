/*
 * Checks the action log from end to end: where its file lies by default, the exact bytes of its
 * lines, which actor names it keeps, and what is left in the file when an append fails part-way.
 * The tests that write open a log in a temporary folder, append through it and compare the file
 * read back with what was reported as written. Failures come from two sources: a fake writer that
 * runs out of space on a chosen call, and a real tmpfs filled inside a child process.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <thread>

#include <fmt/format.h>

#include "fixture.h"
#include "sorvane/clean/log.h"
#include "sorvane/version.h"

namespace sorvane::clean {
namespace {

using sorvane::testing::read_file;
using sorvane::testing::TempDir;

// Only an absolute XDG value is used. Unset, empty and relative ("state") values fall back to
// .local/state under the home folder, and a trailing slash must not end up doubled in the result.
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

// The path ends in the byte 0xFF, which is not valid UTF-8, so tests that log this item also cover
// text that JSON cannot hold as it stands.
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

// Pins the line format: keys in alphabetical order, one object to a line. An attempt line has no
// destination, freed_bytes, message or trashed key, while a result line has them even when they
// are empty.
TEST(ActionLog, LinesByteForByte) {
  TempDir tmp;
  const std::string path = tmp / "state/sorvane/actions.log";  // folders do not exist yet
  auto opened = ActionLog::open(path);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  // A fixed clock makes the whole file comparable: 1,700,000,000 seconds after the epoch is
  // 2023-11-14T22:13:20Z, the ts in all three lines.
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

  // Name, size and paths stay unset here, to show how defaults are written: size_bytes 0, paths
  // and trashed as empty arrays, and destination as null rather than left out.
  PlanItem cmd;
  cmd.id = "go";
  cmd.category = Category::PackageCaches;
  cmd.kind = "go";
  cmd.path = "/home/u/go";
  cmd.action = ActionKind::Command;
  ASSERT_TRUE(log.record(cmd, ItemResult::skipped("")).ok());

  // The UTF-8 bytes of U+FFFD, the replacement character. The lone 0xFF of the item's path must
  // turn into this in paths, target and original, instead of making the write fail.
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

// The accepted names use lower-case letters, digits, '-', '.' and '_', and 32 characters is the
// longest that passes. An upper-case letter, a space, an empty name or 33 characters is refused.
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
    // Setting a good name first shows that a refused one clears the actor: after "first" and then
    // "App", the log has no actor, not the earlier one.
    const ActionLog tagged = std::move(*log).with_actor("first").with_actor(c.actor);
    EXPECT_EQ(tagged.actor().has_value(), c.kept) << c.actor.value_or("(none)");
    if (c.kept) {
      EXPECT_EQ(*tagged.actor(), *c.actor);
    }
  }
  // With no actor the key is left out of the line, not written as null or as the refused text.
  auto log = ActionLog::open(tmp / "b.log");
  ASSERT_TRUE(log.ok());
  const ActionLog plain = std::move(*log).with_actor("App");
  ASSERT_TRUE(plain.record_attempt(trash_item()).ok());
  EXPECT_EQ(read_file(tmp / "b.log").find("actor"), std::string::npos);
}

TEST(ActionLog, AppendsAcrossOpensWithCreateMode) {
  TempDir tmp;
  const std::string path = tmp / "x/actions.log";
  // The umask belongs to the whole process, so it is fixed at 022 here to make the mode of the new
  // file independent of the environment the test runs in.
  const mode_t old_mask = ::umask(022);
  // The first round creates the folder and the file; the second must find them there and add to
  // the end rather than truncate.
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
  // The threads share this one object and take no lock of their own, so keeping lines apart is
  // left to the log.
  const ActionLog& log = *opened;
  const std::string filler(3000, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // A failed ASSERT inside the lambda only ends that thread's work; the missing lines then
      // also show up in the count below, which expects 4 times 25.
      for (int i = 0; i < 25; ++i) ASSERT_TRUE(log.write(Json{{"t", t}, {"pad", filler}}).ok());
    });
  for (auto& th : threads) th.join();
  const std::string text = read_file(tmp / "actions.log");
  std::size_t lines = 0, start = 0;
  // start moves to the byte after each newline found, so every piece between newlines must parse
  // by itself. Two mixed records would fail the parse or change the count.
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1, ++lines)
    EXPECT_TRUE(Json::accept(text.substr(start, nl - start)));
  EXPECT_EQ(lines, 100u);
}

TEST(ActionLog, OpenFailsWhenAFolderIsAFile) {
  TempDir tmp;
  // A regular file stands where a folder is needed, so the folders cannot be created and the open
  // has to report the system's error.
  tmp.write("blocker", "x");
  auto log = ActionLog::open(tmp / "blocker/sorvane/actions.log");
  ASSERT_FALSE(log.ok());
  EXPECT_NE(log.error().text().find("os error"), std::string::npos);
}

// Every line of the file is one JSON object; the number of lines.
std::size_t whole_lines(const std::string& text) {
  // start ends up just past the last newline. For "{}\n{}\n" it goes 0, 3, 6 and equals the size;
  // a torn tail leaves it short of the end.
  std::size_t lines = 0, start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1, ++lines) {
    // The last argument turns exceptions off: bad text gives a discarded value, which is not an
    // object, so the check fails with the line's number and text.
    const Json line = Json::parse(text.substr(start, nl - start), nullptr, false);
    EXPECT_TRUE(line.is_object()) << "line " << lines + 1 << ": " << text.substr(start, nl - start);
  }
  EXPECT_EQ(start, text.size()) << "the file ends inside a line";
  return lines;
}

// A writer that stops the second line it is given half-way, then reports a
// full disk, as write(2) does when space runs out inside a line.
struct FullDiskOnce {
  // The writer is a static function with no object behind it, so the count is static too. Call 1
  // writes everything, call 2 half, call 3 fails, and later calls write everything again.
  static inline int calls = 0;
  static ssize_t write(int fd, const void* buf, std::size_t n) {
    ++calls;
    // The short count is truthful, so the log has to call again for the rest of the line, and that
    // call meets the full disk.
    if (calls == 2) return ::write(fd, buf, n / 2);
    if (calls == 3) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, buf, n);
  }
};

TEST(ActionLog, AFailedAppendIsCutBackAndAFragmentNeverSwallowsARecord) {
  TempDir tmp;
  auto opened = ActionLog::open(tmp / "actions.log");
  ASSERT_TRUE(opened.ok());
  // Record 1 takes call 1, record 2 takes calls 2 and 3, and record 3 takes call 4.
  const ActionLog log = std::move(*opened).with_writer(&FullDiskOnce::write);
  ASSERT_TRUE(log.write(Json{{"n", 1}}).ok());
  // The padding makes the line over 500 bytes, so about 250 bytes of it are already in the file
  // when the error comes.
  const auto failed = log.write(Json{{"n", 2}, {"pad", std::string(500, 'x')}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, ENOSPC);
  ASSERT_TRUE(log.write(Json{{"n", 3}}).ok());
  EXPECT_EQ(read_file(tmp / "actions.log"), "{\"n\":1}\n{\"n\":3}\n");

  // A fragment left by a crash: the next record starts on a line of its own.
  tmp.write("torn.log", "{\"n\":1}\n{\"n\":");
  auto torn = ActionLog::open(tmp / "torn.log");
  ASSERT_TRUE(torn.ok());
  ASSERT_TRUE(torn->write(Json{{"n", 2}}).ok());
  // The old fragment is not removed, only closed off with a newline: it stays as one unreadable
  // line, and the new record after it is intact.
  EXPECT_EQ(read_file(tmp / "torn.log"), "{\"n\":1}\n{\"n\":\n{\"n\":2}\n");
}

// The log on a small tmpfs that fills mid-run: after space returns, every
// line of the file parses and no record that was reported written is lost.
// Mounting needs a mount namespace of its own, made in a child process.
TEST(ActionLog, FilledFileSystemLeavesOnlyWholeLines) {
  TempDir tmp;
  const std::string mnt = tmp.mkdir("mnt");
  // Carries the child's explanation to the parent, since the child's own test failures are not
  // seen there.
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit on every path, so it neither runs the remaining tests nor
  // destroys its copy of tmp.
  if (pid == 0) {
    ::close(pipefd[0]);
    const auto say = [&](const std::string& text) {
      if (::write(pipefd[1], text.data(), text.size()) < 0) ::_exit(3);
    };
    // The order matters: a private mount table first, then propagation switched off for the whole
    // tree, and only then the tmpfs, so that the mount does not spread to the rest of the system.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) {
      say(std::string("cannot mount a tmpfs in a mount namespace: ") + std::strerror(errno));
      ::_exit(77);
    }
    // Takes 8 blocks of 4096 bytes, 32 KiB of the 64 KiB, as space that can be given back later
    // without touching the log.
    const std::string filler = mnt + "/filler";
    {
      const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      const std::string block(4096, 'f');
      for (int i = 0; i < 8; ++i)
        if (fd < 0 || ::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) ::_exit(4);
      ::close(fd);
    }
    auto log = ActionLog::open(mnt + "/actions.log");
    if (!log) ::_exit(5);
    std::size_t written = 0;
    const std::string pad(700, 'p');
    // A thousand records of over 700 bytes need more than ten times the space there is, so the
    // loop should stop at a failed write. That record is not counted.
    for (int i = 0; i < 1000; ++i) {
      if (!log->write(Json{{"i", i}, {"pad", pad}})) break;
      ++written;
    }
    if (written == 1000) {
      say("the file system never filled");
      ::_exit(6);
    }
    if (::unlink(filler.c_str()) != 0) ::_exit(7);
    // These must succeed, and the first directly follows the failed append, so any leftover of it
    // would spoil this line.
    for (int i = 0; i < 3; ++i) {
      if (!log->write(Json{{"after", i}})) ::_exit(8);
      ++written;
    }
    const std::string text = read_file(mnt + "/actions.log");
    // The checks inside whole_lines fail only in the child's copy of the test state, so HasFailure
    // is turned into an exit code below. The counts must match exactly: a lost record and a stray
    // line are both errors.
    const std::size_t lines = whole_lines(text);
    if (::testing::Test::HasFailure() || lines != written) {
      say(fmt::format("{} lines for {} records:\n{}", lines, written, text.substr(text.size() > 2000 ? text.size() - 2000 : 0)));
      ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(pipefd[1]);
  std::string said;
  char buf[4096];
  // The read ends once no write end is open, which is why the parent closes its own first. Reading
  // before waitpid keeps the child from blocking on a full pipe.
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit code 77 means the system did not allow the mount, so the test is skipped rather than
  // failed.
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << said << " (the short-write test above covers the logic)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
}

}  // namespace
}  // namespace sorvane::clean
