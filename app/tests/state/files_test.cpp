#include "state/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "agents/session_index.h"
#include "background/disk_samples.h"
#include "child_run.h"
#include "fixture.h"
#include "lock_waiter.h"
#include "state/actions.h"
#include "state/jsonl.h"
#include "state/last_scan.h"
#include "state/settings.h"
#include "undo/external_undone.h"

namespace sorvane::app::state {
namespace {

using sorvane::testing::ChildOutcome;
using sorvane::testing::read_file;
using sorvane::testing::run_in_child;
using sorvane::testing::Say;
using sorvane::testing::TempDir;

ActionRecord record(const std::string& id) {
  ActionRecord r;
  r.id = id;
  r.ts = 1;
  r.trigger = "manual";
  ActionItem i;
  i.id = "f";
  // Mostly two-byte characters: a write cut short likely ends inside one.
  for (int k = 0; k < 150; ++k) i.name += "é";
  i.category = "caches";
  i.tier = "regenerable";
  i.path = "/h/café";
  i.outcome = "done";
  r.items = {i};
  return r;
}

std::vector<std::string> ids(const std::vector<ActionRecord>& records) {
  std::vector<std::string> out;
  for (const ActionRecord& r : records) out.push_back(r.id);
  return out;
}

// A fragment left by a crash or a full disk, ending inside a character: the
// next record starts on a line of its own, and no record after it is hidden.
TEST(AppendedLines, AFragmentNeverSwallowsTheNextLine) {
  TempDir d;
  std::string first;
  serialize_action_record(record("one"), first);
  d.write("actions.jsonl", first + "\n" + first.substr(0, first.find("é") + 1));
  append_action_record(d.path(), record("two"));
  append_action_record(d.path(), record("three"));
  EXPECT_EQ(ids(read_actions(d.path())), (std::vector<std::string>{"one", "two", "three"}));

  // The same for the scan history and the disk samples.
  d.write("scans.jsonl", "{\"ts\":1,\"reclaim");
  append_scan_summary(d.path(), ScanSummary{2, 0, nullptr, nullptr, 0, 0});
  ASSERT_EQ(read_scan_history(d.path()).size(), 1u);
  EXPECT_EQ(read_scan_history(d.path())[0].ts, 2);
  d.write("disk.jsonl", "{\"ts\":1,\"to");
  ASSERT_FALSE(append_bytes(d / "disk.jsonl", background::write_disk_sample({2, 10, 5}) + "\n"));
  EXPECT_EQ(background::read_disk_samples(d.path()), (std::vector<background::DiskSample>{{2, 10, 5}}));
  EXPECT_EQ(read_file(d / "disk.jsonl"), "{\"ts\":1,\"to\n{\"ts\":2,\"total\":10,\"free\":5}\n");
}

// The data folder on a small tmpfs filled by another file, as when a disk
// cleaner is run on a full disk: after space returns, every record appended
// since is read back, and every line of the file is a whole record.
TEST(AppendedLines, AFullFileSystemLeavesOnlyWholeRecords) {
  TempDir tmp;
  const std::string mnt = tmp.mkdir("mnt");
  const ChildOutcome outcome = run_in_child([&](const Say& say) {
    if (!sorvane::testing::mount_private_tmpfs(mnt, "128k")) {
      say(std::string("cannot mount a tmpfs in a mount namespace: ") + std::strerror(errno));
      return 77;
    }
    const std::string filler = mnt + "/filler";
    {
      const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0) return 4;
      const std::string block(4096, 'f');
      off_t size = 0;
      for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;) size += n;
      // Room for a few records, not for many.
      if (size < 8192 || ::ftruncate(fd, size - 8192) != 0) return 4;
      ::close(fd);
    }
    int n = 0;
    for (; n < 40; ++n) {
      append_action_record(mnt, record("before-" + std::to_string(n)));
      append_scan_summary(mnt, ScanSummary{n, 0, nullptr, nullptr, 0, 0});
    }
    struct stat st;
    if (::stat((mnt + "/actions.jsonl").c_str(), &st) != 0 || st.st_size > 8192 + 4096) {
      say("the file system never filled");
      return 5;
    }
    if (::unlink(filler.c_str()) != 0) return 6;
    for (int k = 0; k < 3; ++k) {
      append_action_record(mnt, record("after-" + std::to_string(k)));
      append_scan_summary(mnt, ScanSummary{1000 + k, 0, nullptr, nullptr, 0, 0});
    }
    const std::string actions = read_file(mnt + "/actions.jsonl");
    const std::vector<std::string> read = ids(read_actions(mnt));
    const auto lines = static_cast<std::size_t>(std::count(actions.begin(), actions.end(), '\n'));
    bool ok = read.size() >= 3 && lines == read.size() && !actions.empty() && actions.back() == '\n';
    for (int k = 0; k < 3 && ok; ++k) ok = read[read.size() - 3 + k] == "after-" + std::to_string(k);
    const std::string scans = read_file(mnt + "/scans.jsonl");
    const auto history = read_scan_history(mnt);
    const auto scan_lines = static_cast<std::size_t>(std::count(scans.begin(), scans.end(), '\n'));
    ok = ok && history.size() >= 3 && scan_lines == history.size() && history.back().ts == 1002;
    if (!ok) {
      say(std::to_string(lines) + " lines for the records " + ::testing::PrintToString(read) + "\n" +
          std::to_string(scan_lines) + " scan lines for " + std::to_string(history.size()) + " summaries");
      return 1;
    }
    return 0;
  });
  if (outcome.status == 77) GTEST_SKIP() << outcome.said;
  EXPECT_FALSE(outcome.hung);
  EXPECT_EQ(outcome.status, 0) << outcome.said;
}

// A FIFO (or any file that is not a regular one) in place of a file the
// application writes: the write fails at once and leaves it as it was, or,
// at the name of a temporary file or of a file written through one, the
// FIFO is replaced by the file without waiting. Each write runs in a child
// that is killed if it blocks, so a regression fails here rather than
// hanging the run.
TEST(WrittenFiles, AFifoInPlaceOfAnyFileIsRefusedAtOnce) {
  struct Case {
    const char* fifo;  // the name in the data folder made a FIFO
    // The error of the write, if it reports one; "" when the write reports none.
    std::function<std::string(const std::string& data_dir)> write;
    bool replaced = false;  // a regular file has the name afterwards
  };
  const auto error_text = [](const std::optional<OsError>& e) { return e ? e->text() : std::string("no error"); };
  const std::vector<Case> cases = {
      {"settings.tmp", [&](const std::string& d) { return error_text(write_settings(d, default_settings())); }, true},
      {"last-scan.tmp", [&](const std::string& d) { return error_text(write_last_scan(d, nlohmann::json::object())); },
       true},
      {"scans.jsonl",
       [&](const std::string& d) {
         append_scan_summary(d, ScanSummary{});
         return std::string();
       }},
      {"actions.jsonl",
       [&](const std::string& d) {
         append_action_record(d, record("a"));
         return std::string();
       }},
      {"disk.jsonl",
       [&](const std::string& d) { return error_text(append_bytes(background::disk_samples_path(d), "{}\n")); }},
      {"agents-index.json",
       [&](const std::string& d) {
         agents::write_session_index(d, {});
         return std::string();
       },
       true},
      {"last-seen-version", [&](const std::string& d) { return error_text(write_in_place(d + "/last-seen-version", "1")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fifo);
    TempDir d;
    ASSERT_EQ(::mkfifo((d / c.fifo).c_str(), 0600), 0);
    const ChildOutcome outcome = run_in_child(
        [&](const Say& say) {
          say(c.write(d.path()));
          return 0;
        },
        60);
    ASSERT_FALSE(outcome.hung) << "the write blocked on the FIFO";
    EXPECT_EQ(outcome.status, 0);
    struct stat st;
    if (c.replaced) {
      EXPECT_TRUE(outcome.said.empty() || outcome.said == "no error") << outcome.said;
      EXPECT_TRUE(::lstat((d / c.fifo).c_str(), &st) != 0 || S_ISREG(st.st_mode));
      continue;
    }
    // A write that reports its error names the refusal.
    if (!outcome.said.empty()) {
      EXPECT_TRUE(outcome.said == OsError{ENXIO}.text() || outcome.said == OsError{EINVAL}.text()) << outcome.said;
    }
    ASSERT_EQ(::lstat((d / c.fifo).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }

  // With a reader at the other end, the open succeeds: the type check on the
  // descriptor still refuses it, and nothing is written into the pipe.
  TempDir d;
  const std::string fifo = d / "scans.jsonl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const ChildOutcome outcome = run_in_child(
      [&](const Say& say) {
        const auto e = write_in_place(fifo, "x");
        say(e ? e->text() : "no error");
        return 0;
      },
      60);
  char byte;
  EXPECT_EQ(::read(reader, &byte, 1), 0);  // nothing written, and the writer is gone
  ::close(reader);
  ASSERT_FALSE(outcome.hung);
  EXPECT_EQ(outcome.said, OsError{EINVAL}.text());
}

// Each of the application's own files is read only up to a size far above a
// real one; a larger file is refused whole, without being read.
// What the application keeps about a user's disk and cleanups is made for
// that user alone, whatever the umask; a file the user saves elsewhere is
// not.
TEST(WrittenFiles, TheDataFolderFilesAreTheUsersAlone) {
  TempDir d;
  struct Case {
    const char* file;
    std::function<void(const std::string& data_dir)> write;
    mode_t mode;
  };
  const Case cases[] = {
      {"settings.json", [](const std::string& data) { (void)write_settings(data, default_settings()); }, 0600},
      {"last-scan.json", [](const std::string& data) { (void)write_last_scan(data, nlohmann::json::object()); }, 0600},
      {"actions.jsonl", [](const std::string& data) { append_action_record(data, record("a")); }, 0600},
      {"scans.jsonl", [](const std::string& data) { append_scan_summary(data, ScanSummary{}); }, 0600},
      {"agents-index.json", [](const std::string& data) { (void)write_in_place(data + "/agents-index.json", "{}"); },
       0600},
      {"saved.png", [](const std::string& data) { (void)write_in_place(data + "/saved.png", "png", 0666); }, 0666},
  };
  const mode_t old_mask = ::umask(0);
  for (const Case& c : cases) c.write(d.path());
  ::umask(old_mask);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    struct stat st {};
    ASSERT_EQ(stat((d / c.file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

// Every temporary file the application writes beside its files, with a
// symbolic link and then a hard link planted at its name: the file it
// stands for is written, and what the planted name leads to keeps its bytes.
TEST(WrittenFiles, ANamePlantedAtATemporaryFileIsNeverWrittenThrough) {
  struct Case {
    const char* temp;
    const char* target;
    std::function<void(const TempDir& d)> prepare;
    std::function<bool(const TempDir& d)> write;  // true when it says it wrote
  };
  const auto undone = [] {
    ActionRecord r = record("one");
    r.undone_at = 7;
    return r;
  };
  const Case cases[] = {
      {"settings.tmp", "settings.json", {}, [](const TempDir& d) { return !write_settings(d.path(), default_settings()); }},
      {"last-scan.tmp", "last-scan.json", {},
       [](const TempDir& d) { return !write_last_scan(d.path(), nlohmann::json::object()); }},
      {"actions.jsonl.tmp", "actions.jsonl", [](const TempDir& d) { append_action_record(d.path(), record("one")); },
       [&](const TempDir& d) { return rewrite_action_record(d.path(), undone()).ok(); }},
      {"disk.jsonl.tmp", "disk.jsonl",
       [](const TempDir& d) { d.write("disk.jsonl", "{\"ts\":1,\"total\":10,\"free\":5}\n{\"ts\":9,\"total\":10,\"free\":4}\n"); },
       [](const TempDir& d) { return !background::prune_disk_history(d.path(), 5); }},
      {"agents-index.tmp", "agents-index.json", {},
       [](const TempDir& d) {
         agents::write_session_index(d.path(), {});
         return true;
       }},
      {"external-undone.tmp", "external-undone.json", {},
       [](const TempDir& d) { return !undo::record_external_undo(d.path(), "ext:1:terminal", 5); }},
  };
  for (const Case& c : cases) {
    for (const bool hard : {false, true}) {
      SCOPED_TRACE(std::string(c.temp) + (hard ? " (hard link)" : " (symbolic link)"));
      TempDir d;
      const std::string precious = d.write("precious.txt", "mine");
      ASSERT_EQ(chmod(precious.c_str(), 0644), 0);
      if (c.prepare) c.prepare(d);
      if (hard) d.hardlink("precious.txt", c.temp);
      else d.symlink(precious, c.temp);
      EXPECT_TRUE(c.write(d));
      EXPECT_EQ(read_file(precious), "mine");
      struct stat st {};
      ASSERT_EQ(stat(precious.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0644u) << "its mode is left as it was";
      EXPECT_EQ(st.st_nlink, 1u) << "no name of ours leads to it";
      ASSERT_EQ(lstat((d / c.target).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_NE(read_file(d / c.target), "mine");
    }
  }
}

// The rewrite of a history past its cap copies the older part through the
// kernel: the copy is a fresh private file whatever the old file's mode,
// and a name planted at the temporary file is replaced, not written through.
TEST(WrittenFiles, TheRewriteAfterAHeadIsPrivateAndPlantProof) {
  TempDir d;
  const std::string precious = d.write("precious.txt", "mine");
  const std::string path = d.write("actions.jsonl", "old line\nnewest\n");
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  d.hardlink("precious.txt", "actions.jsonl.tmp");
  {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.ok());
    ASSERT_EQ(replace_after_head(fd.get(), 9, "changed\n", path, path + ".tmp"), std::nullopt);
  }
  EXPECT_EQ(read_file(path), "old line\nchanged\n");
  EXPECT_EQ(read_file(precious), "mine");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Two instances on one history (or two writers of one): a record appended
// while Undo rewrites the file is kept, however the two meet.
TEST(AppendedLines, AnAppendDuringARewriteIsKept) {
  TempDir d;
  append_action_record(d.path(), record("one"));
  std::string two;
  serialize_action_record(record("two"), two);
  app::testing::AppenderHoldingTheLock appender(d / "actions.jsonl", two + "\n");
  ASSERT_TRUE(appender.holds());
  ActionRecord undone = record("one");
  undone.undone_at = 7;
  bool rewritten = false;
  std::thread rewrite([&] { rewritten = rewrite_action_record(d.path(), undone).ok(); });
  rewrite.join();
  EXPECT_EQ(appender.finish(), 0);
  EXPECT_TRUE(rewritten);
  const auto records = read_actions(d.path());
  ASSERT_EQ(ids(records), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(records[0].undone_at, std::optional<std::int64_t>(7));
}

// The other way round: an append that waited for the lock while a rewrite
// renamed its copy over the file lands in the file that now has the name.
TEST(AppendedLines, AnAppendThatWaitedForARewriteLandsInTheNewFile) {
  TempDir d;
  const std::string path = d.write("scans.jsonl", "old\n");
  Fd held = open_locked(path, O_RDONLY);
  ASSERT_TRUE(held.ok());
  struct stat st {};
  ASSERT_EQ(fstat(held.get(), &st), 0);
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  const pid_t appender = fork();
  ASSERT_GE(appender, 0);
  if (appender == 0) {
    held.reset();  // the parent's copy alone holds the lock
    const bool ok = !append_bytes(path, "appended\n");
    (void)!write(done[1], "d", 1);
    _exit(ok ? 0 : 1);
  }
  EXPECT_TRUE(app::testing::wait_for_lock_waiter(st.st_ino, done[0])) << "the append did not wait for the lock";
  ASSERT_EQ(write_replacing(path, path + ".tmp", "rewritten\n"), std::nullopt);
  held.reset();
  int status = -1;
  ASSERT_EQ(waitpid(appender, &status, 0), appender);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(done[0]);
  ::close(done[1]);
  EXPECT_EQ(read_file(path), "rewritten\nappended\n");
}

TEST(ReadFiles, AFileOverItsCapIsRefused) {
  // Pads a file with blanks (whole JSON documents) or with a hole of NUL
  // bytes after a last whole line (JSON Lines) until it holds `size` bytes.
  const auto blanks = [](const std::string& path, const std::string& doc, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string chunk(1u << 20, ' ');
    for (std::uint64_t left = size - doc.size(); left > 0;) {
      const auto n = std::min<std::uint64_t>(left, chunk.size());
      ASSERT_EQ(::write(fd, chunk.data(), n), static_cast<ssize_t>(n));
      left -= n;
    }
    ASSERT_EQ(::write(fd, doc.data(), doc.size()), static_cast<ssize_t>(doc.size()));
    ::close(fd);
  };
  const auto hole = [](const std::string& path, const std::string& lines, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
  };
  std::string action;
  serialize_action_record(record("a"), action);
  const std::string scan = R"({"ts":1,"reclaimable":0,"byTier":null,"byCategory":null,"findings":0,"durationMs":0})";
  struct Case {
    const char* name;
    std::uint64_t cap;
    std::function<void(const std::string& dir, std::uint64_t size)> make;
    std::function<bool(const std::string& dir)> read;  // whether the reader took the file
  };
  const std::vector<Case> cases = {
      {"settings.json", kSettingsMaxBytes,
       [&](const std::string& d, std::uint64_t n) { blanks(d + "/settings.json", R"({"alerts":false})", n); },
       [](const std::string& d) { return !load_settings(d).alerts; }},
      {"last-scan.json", kLastScanMaxBytes,
       [&](const std::string& d, std::uint64_t n) { blanks(d + "/last-scan.json", "{}", n); },
       [](const std::string& d) { return read_last_scan(d).has_value(); }},
      {"actions.jsonl", kActionHistoryMaxBytes,
       [&](const std::string& d, std::uint64_t n) { hole(d + "/actions.jsonl", action + "\n", n); },
       [](const std::string& d) { return read_actions(d).size() == 1; }},
      {"scans.jsonl", kScanHistoryMaxBytes,
       [&](const std::string& d, std::uint64_t n) { hole(d + "/scans.jsonl", scan + "\n", n); },
       [](const std::string& d) { return read_scan_history(d).size() == 1; }},
      {"disk.jsonl", kDiskHistoryMaxBytes,
       [&](const std::string& d, std::uint64_t n) { hole(d + "/disk.jsonl", "{\"ts\":1,\"total\":2,\"free\":1}\n", n); },
       [](const std::string& d) { return background::read_disk_samples(d).size() == 1; }},
      {"agents-index.json", agents::kSessionIndexMaxBytes,
       [&](const std::string& d, std::uint64_t n) {
         blanks(d + "/agents-index.json",
                R"({"sessions":{"/s":{"agent":"codex","title":null,"cwds":[],"last":1,"size":2}}})", n);
       },
       [](const std::string& d) { return agents::read_session_index(d).size() == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    c.make(d.path(), c.cap);
    EXPECT_TRUE(c.read(d.path()));
    c.make(d.path(), c.cap + 1);
    EXPECT_FALSE(c.read(d.path()));
  }

  // The action history is read from its newest part instead (see
  // actions_test); a record older than that part is out of Undo's reach.
  TempDir d;
  hole(d / "actions.jsonl", action + "\n", kActionHistoryMaxBytes + 1);
  const auto rewritten = rewrite_action_record(d.path(), record("a"));
  ASSERT_FALSE(rewritten.ok());
  EXPECT_EQ(rewritten.error(), "that cleanup isn't in the history any more");
}

}  // namespace
}  // namespace sorvane::app::state
