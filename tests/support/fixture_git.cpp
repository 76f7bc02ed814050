/*
 * Drives the real git program to build repositories, remotes and worktrees below a TempDir. The
 * helpers assemble an argument list for git(), which goes through try_git to a spawn helper that
 * runs the child without a shell and collects its exit code and both outputs. git() turns a
 * nonzero code into an exception, so a sequence such as write, add and commit stops at its first
 * failing step. The child's environment is built afresh for each run around the home folder that
 * the constructor fills.
 */
#include "fixture_git.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace sorvane::testing {
namespace {

// An absolute name passes through unchanged, so a worktree may be placed by full path; other names
// land below the temporary root.
std::string under(const TempDir& tmp, std::string_view rel) {
  return !rel.empty() && rel[0] == '/' ? std::string(rel) : tmp / rel;
}

// Line ends and spaces are cut from the back, but only spaces from the front.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// Runs argv with env, capturing both outputs without risking a full pipe.
GitRun spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies that dup2 puts on 1
  // and 2 do not carry the flag and survive.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // With /dev/null as standard input, a git command that reads it sees end of file instead of
  // waiting on a terminal.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  std::vector<char*> a, e;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number rather than setting errno, and does not search PATH, so
  // the first argument must be a path; the constructor gets an absolute one from find_program.
  const int rc = ::posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data());
  // Once the child has its copies, the parent must close its write ends, or the read loop would
  // never see end of file.
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(err[1]);
  GitRun r;
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    // The code keeps its initial -1, so git() treats a failed start like a failed command and
    // shows this text.
    r.err = std::string("spawn: ") + std::strerror(rc);
    return r;
  }
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* bufs[2] = {&r.out, &r.err};
  int open = 2;
  char buf[4096];
  // Both pipes are served in one loop because a child blocked on a full error pipe would never
  // finish its output, and the other way round.
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a hangup can come alone, and the read then returns 0
      // and closes the pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        bufs[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, so the finished entry can stay in the array while the
        // other one is read.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal gives -1, which no exit status from 0 to 255 can be confused with.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

bool GitFixture::available() { return !find_program("git").empty(); }

// Only a reference to the TempDir is kept, so it must outlive this object.
GitFixture::GitFixture(const TempDir& tmp) : tmp_(tmp), git_(find_program("git")) {
  if (git_.empty()) throw std::runtime_error("git not found on PATH");
  home_ = tmp_.mkdir(".git-fixture-home");
  tmp_.mkdir(".git-fixture-home/.config");
  // The identity is also set here, not just in env(), because a process prepared by
  // isolate_process_env is given no author variables and can take its name from this file.
  tmp_.write(".git-fixture-home/.gitconfig",
             "[user]\n\tname = Fixture\n\temail = fixture@example.invalid\n"
             "[init]\n\tdefaultBranch = main\n"
             "[commit]\n\tgpgsign = false\n"
             "[core]\n\tautocrlf = false\n"
             "[advice]\n\tdetachedHead = false\n"
             "[protocol \"file\"]\n\tallow = always\n");
}

// This changes the calling process and is not undone. The builder's own git runs do not need it,
// as env() passes the same settings.
void GitFixture::isolate_process_env() const {
  ::setenv("HOME", home_.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
}

std::vector<std::string> GitFixture::env(std::int64_t date) const {
  const char* path = std::getenv("PATH");
  // This is the child's whole environment; PATH is the one value taken over from the process.
  // LC_ALL=C keeps git's messages untranslated, and the prompt setting makes a request for
  // credentials fail instead of waiting.
  std::vector<std::string> e = {
      std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
      "HOME=" + home_,
      "XDG_CONFIG_HOME=" + home_ + "/.config",
      "GIT_CONFIG_NOSYSTEM=1",
      "GIT_AUTHOR_NAME=Fixture",
      "GIT_AUTHOR_EMAIL=fixture@example.invalid",
      "GIT_COMMITTER_NAME=Fixture",
      "GIT_COMMITTER_EMAIL=fixture@example.invalid",
      "GIT_TERMINAL_PROMPT=0",
      "TZ=UTC",
      "LC_ALL=C",
  };
  // The "@" marks plain Unix seconds: 1577836800 becomes "@1577836800 +0000". With 0 neither
  // variable is set, and git uses the current time.
  if (date != 0) {
    std::string d = std::to_string(date);
    d.append(" +0000");
    e.push_back(std::string("GIT_AUTHOR_DATE=@").append(d));
    e.push_back(std::string("GIT_COMMITTER_DATE=@").append(d));
  }
  return e;
}

GitRun GitFixture::try_git(std::string_view dir, const std::vector<std::string>& args, std::int64_t date) const {
  std::vector<std::string> argv = {git_, "-C", std::string(dir)};
  argv.insert(argv.end(), args.begin(), args.end());
  return spawn(argv, env(date));
}

std::string GitFixture::git(std::string_view dir, const std::vector<std::string>& args, std::int64_t date) const {
  GitRun r = try_git(dir, args, date);
  if (r.code != 0) {
    std::string cmd = "git -C " + std::string(dir);
    for (const auto& a : args) cmd += " " + a;
    throw std::runtime_error(cmd + " failed (" + std::to_string(r.code) + "): " + r.err);
  }
  // A member of a local object is not moved implicitly on return, so without the move the output
  // would be copied.
  return std::move(r.out);
}

std::string GitFixture::init(std::string_view rel, std::string_view branch) const {
  const std::string dir = tmp_.mkdir(rel);
  git(dir, {"init", "-q", "-b", std::string(branch)});
  return dir;
}

std::string GitFixture::init_bare(std::string_view rel) const {
  const std::string dir = tmp_.mkdir(rel);
  git(dir, {"init", "-q", "--bare"});
  return dir;
}

std::string GitFixture::repo_with_commit(std::string_view rel, std::int64_t date, std::string_view branch) const {
  const std::string dir = init(rel, branch);
  commit(dir, "README", "first\n", date, "first");
  return dir;
}

std::string GitFixture::write(std::string_view dir, std::string_view file, std::string_view contents) const {
  const std::string p = std::string(dir) + "/" + std::string(file);
  // The closing slash matters: without it, root "/tmp/t1" would also accept "/tmp/t10/x".
  const std::string root = tmp_.path() + "/";
  if (p.compare(0, root.size(), root) != 0) throw std::runtime_error("fixture write outside its folder: " + p);
  // TempDir::write adds the root again, so it is cut off here.
  return tmp_.write(p.substr(root.size()), contents);
}

void GitFixture::commit(std::string_view dir, std::string_view file, std::string_view contents, std::int64_t date,
                        std::string_view message) const {
  write(dir, file, contents);
  // Everything pending in the work tree goes into this commit, including files placed earlier by
  // write or gitignore. If nothing differs from HEAD, the commit below exits nonzero and git()
  // throws.
  git(dir, {"add", "-A"});
  git(dir, {"commit", "-q", "-m", std::string(message)}, date);
}

void GitFixture::branch(std::string_view repo, std::string_view name, std::string_view start) const {
  git(repo, {"branch", std::string(name), std::string(start)});
}

void GitFixture::checkout(std::string_view dir, std::string_view name) const {
  git(dir, {"checkout", "-q", std::string(name)});
}

std::string GitFixture::head(std::string_view dir) const { return trim(git(dir, {"rev-parse", "HEAD"})); }

std::string GitFixture::add_remote(std::string_view repo, std::string_view bare_rel,
                                   std::string_view remote_name) const {
  const std::string bare = init_bare(bare_rel);
  git(repo, {"remote", "add", std::string(remote_name), bare});
  return bare;
}

void GitFixture::push(std::string_view dir, std::string_view branch, std::string_view remote_name) const {
  git(dir, {"push", "-q", "-u", std::string(remote_name), std::string(branch)});
}

void GitFixture::set_remote_head(std::string_view repo, std::string_view branch,
                                 std::string_view remote_name) const {
  const std::string r(remote_name);
  // symbolic-ref just records the name; it does not need the target branch to exist yet, so a push
  // may come later.
  git(repo, {"symbolic-ref", "refs/remotes/" + r + "/HEAD", "refs/remotes/" + r + "/" + std::string(branch)});
}

std::string GitFixture::add_worktree(std::string_view repo, std::string_view rel, std::string_view branch,
                                     std::string_view start) const {
  const std::string path = under(tmp_, rel);
  // The path must be absolute, because -C would make git resolve a relative one from the
  // repository.
  git(repo, {"worktree", "add", "-q", "-b", std::string(branch), path, std::string(start)});
  return path;
}

std::string GitFixture::add_worktree_existing(std::string_view repo, std::string_view rel,
                                              std::string_view commitish, bool detach) const {
  const std::string path = under(tmp_, rel);
  std::vector<std::string> args = {"worktree", "add", "-q"};
  // Without --detach, git refuses a branch that is already checked out in another worktree, and
  // this call throws.
  if (detach) args.push_back("--detach");
  args.push_back(path);
  args.emplace_back(commitish);
  git(repo, args);
  return path;
}

std::string GitFixture::gitdir_of(std::string_view worktree) const {
  const std::string text = trim(read_file(std::string(worktree) + "/.git"));
  // rfind with position 0 tests the start of the text only. A missing .git file reads as empty
  // text and so throws as well.
  if (text.rfind("gitdir:", 0) != 0) throw std::runtime_error("no gitdir pointer in " + std::string(worktree));
  // The prefix "gitdir:" is 7 characters long; a pointer that is not absolute is taken from the
  // worktree folder.
  std::string p = trim(text.substr(7));
  if (p.empty() || p[0] != '/') p = std::string(worktree) + "/" + p;
  return p;
}

void GitFixture::stamp_gitdir(std::string_view gitdir, std::int64_t secs) const {
  for (const char* f : {"index", "HEAD", "logs/HEAD"}) {
    const std::string p = std::string(gitdir) + "/" + f;
    // Files that are not there are skipped because set_mtime throws on a missing path, and a new
    // repository has no index or log yet.
    if (::access(p.c_str(), F_OK) == 0) tmp_.set_mtime(p, secs);
  }
}

void GitFixture::lock_worktree(std::string_view repo, std::string_view worktree) const {
  git(repo, {"worktree", "lock", std::string(worktree)});
}

void GitFixture::delete_worktree_folder(std::string_view worktree) const {
  if (!remove_tree(std::string(worktree))) throw std::runtime_error("cannot remove " + std::string(worktree));
}

void GitFixture::delete_gitdir(std::string_view worktree) const {
  const std::string g = gitdir_of(worktree);
  if (!remove_tree(g)) throw std::runtime_error("cannot remove " + g);
}

void GitFixture::squash_merge(std::string_view dir, std::string_view branch, std::int64_t date) const {
  // A squash merge only fills the index and work tree, so the commit that follows is needed, and
  // it has a single parent.
  git(dir, {"merge", "-q", "--squash", std::string(branch)}, date);
  git(dir, {"commit", "-q", "-m", "squashed " + std::string(branch)}, date);
}

void GitFixture::merge(std::string_view dir, std::string_view branch, std::int64_t date) const {
  // The date has an effect only when git makes a merge commit; a fast-forward just moves the
  // branch.
  git(dir, {"merge", "-q", "--no-edit", std::string(branch)}, date);
}

void GitFixture::gitignore(std::string_view dir, const std::vector<std::string>& patterns) const {
  std::string text;
  for (const auto& p : patterns) text += p + "\n";
  // Replaces an existing .gitignore as a whole and leaves it unstaged.
  write(dir, ".gitignore", text);
}

}  // namespace sorvane::testing
