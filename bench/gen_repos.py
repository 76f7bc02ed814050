#!/usr/bin/env python3
"""Builds a synthetic code folder of git repositories for the project scan.

    gen_repos.py OUT_DIR

- A few hundred real git repositories in groups (OUT_DIR/<group>/<name>), made
  from five template repositories (node app, npm workspace monorepo, rust
  crate, python package, gradle project). Each template is a real `git init`
  with one back-dated commit; every repository is a `cp -a` of one, with its
  index refreshed afterwards (the copy has new inodes, as a clone would).
- Most repositories hold git-ignored build and dependency folders
  (node_modules, target, .venv, dist, build, .gradle, coverage) with many
  small files; some hold none (never built); some have an untracked `build`
  folder that no ignore rule covers; some have uncommitted edits.
- Some repositories have linked worktrees (`git worktree add -b`) in
  OUT_DIR/worktrees, most with their own dependency folders, some with a
  commit of their own.
- A few repositories and worktrees are active: a commit made at generation
  time. Everything else is back-dated, the git stamp files (index, logs/HEAD,
  HEAD) included, so those repositories are dormant.
- The gradle projects keep sources nine folders deep, below the discovery
  depth limit, so the deep search has work too.

git runs in an isolated environment (HOME in a temporary folder, no system
or global config, fixed names and dates). Deterministic (fixed seed) apart
from the dates of the active commits. Writes OUT_DIR/.complete last, so a
partly built tree is never taken for a whole one. Prints the number of
entries made.
"""

import calendar
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

REPOS = 300
GROUPS = ["work", "oss", "personal", "clients/acme", "clients/globex", "experiments"]
KINDS = [("node", 0.30), ("mono", 0.10), ("rust", 0.20), ("python", 0.25), ("gradle", 0.15)]
NO_ARTIFACTS = 0.12      # never built: sources only
UNIGNORED_BUILD = 0.06   # an untracked `build/` that no ignore rule covers
DIRTY = 0.10             # an uncommitted edit
ACTIVE = 0.03            # a commit at generation time
WITH_WORKTREES = 0.12    # one or two linked worktrees
GIT_JOBS = 4

# Back-dated commits, one date per template kind (UTC).
DATES = {
    "node": "2026-03-10T09:15:00Z",
    "mono": "2026-05-22T16:40:00Z",
    "rust": "2025-11-02T11:05:00Z",
    "python": "2026-06-20T14:30:00Z",
    "gradle": "2025-08-14T08:00:00Z",
}
WORKTREE_DATE = "2026-07-01T10:00:00Z"

rng = random.Random(20261217)
entries = 0
CHUNK = b"sorvane-bench-" * 4096


def small_size():
    r = rng.random()
    if r < 0.70:
        return rng.randint(80, 3000)
    if r < 0.95:
        return rng.randint(3000, 16000)
    return rng.randint(16000, 120000)


def write(path, size):
    global entries
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o644)
    left = size
    while left > 0:
        n = min(left, len(CHUNK))
        os.write(fd, CHUNK[:n])
        left -= n
    os.close(fd)
    entries += 1


def mkdir(path):
    global entries
    if not os.path.isdir(path):
        os.makedirs(path)
        entries += 1
    return path


def count_tree(path):
    n = 0
    for _, dirs, files in os.walk(path):
        n += len(dirs) + len(files)
    return n


# --- git -------------------------------------------------------------------

def epoch(date):
    return calendar.timegm(time.strptime(date, "%Y-%m-%dT%H:%M:%SZ"))


class Git:
    def __init__(self, home):
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "GIT_CONFIG_NOSYSTEM": "1",
            "GIT_CONFIG_GLOBAL": os.path.join(home, ".gitconfig"),
            "GIT_AUTHOR_NAME": "Bench Author",
            "GIT_AUTHOR_EMAIL": "author@bench.invalid",
            "GIT_COMMITTER_NAME": "Bench Author",
            "GIT_COMMITTER_EMAIL": "author@bench.invalid",
            "LC_ALL": "C",
            "TZ": "UTC",
        }

    def __call__(self, cwd, *args, date=None):
        env = dict(self.env)
        if date is not None:
            env["GIT_AUTHOR_DATE"] = env["GIT_COMMITTER_DATE"] = date
        subprocess.run(["git", *args], cwd=cwd, env=env, check=True,
                       stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)


def backdate(gitdir, date):
    """Gives the git stamp files the commit's date, as a repository left alone
    since then has them."""
    t = epoch(date)
    for name in ("index", "logs/HEAD", "HEAD"):
        p = os.path.join(gitdir, name)
        if os.path.exists(p):
            os.utime(p, (t, t), follow_symlinks=False)


# --- templates -------------------------------------------------------------

def text(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    write(path, size)


def template_files(kind, root):
    if kind in ("node", "mono"):
        open(os.path.join(root, ".gitignore"), "w").write("node_modules/\ndist/\ncoverage/\n.next/\n*.log\n")
        text(os.path.join(root, "package.json"), 900)
        text(os.path.join(root, "package-lock.json"), 60000)
        text(os.path.join(root, "README.md"), 2400)
        text(os.path.join(root, "tsconfig.json"), 500)
        if kind == "mono":
            for p in ("core", "ui", "cli", "server"):
                text(os.path.join(root, "packages", p, "package.json"), 700)
                for i in range(8):
                    text(os.path.join(root, "packages", p, "src", f"mod{i}.ts"), small_size())
        else:
            for d, n in (("src/components", 14), ("src/utils", 8), ("src", 4), ("tests", 6), ("public", 3)):
                for i in range(n):
                    text(os.path.join(root, d, f"file{i}.ts"), small_size())
    elif kind == "rust":
        open(os.path.join(root, ".gitignore"), "w").write("/target\n")
        text(os.path.join(root, "Cargo.toml"), 800)
        text(os.path.join(root, "Cargo.lock"), 40000)
        text(os.path.join(root, "README.md"), 1800)
        for d, n in (("src", 12), ("src/bin", 2), ("tests", 4), ("benches", 1)):
            for i in range(n):
                text(os.path.join(root, d, f"m{i}.rs"), small_size())
    elif kind == "python":
        open(os.path.join(root, ".gitignore"), "w").write(
            ".venv/\nbuild/\ndist/\n__pycache__/\n*.egg-info/\n.pytest_cache/\n")
        text(os.path.join(root, "pyproject.toml"), 1200)
        text(os.path.join(root, "README.md"), 2000)
        for d, n in (("src/app", 14), ("src/app/api", 6), ("tests", 8)):
            for i in range(n):
                text(os.path.join(root, d, f"mod{i}.py"), small_size())
    elif kind == "gradle":
        open(os.path.join(root, ".gitignore"), "w").write("build/\n.gradle/\n*.iml\n")
        for f, s in (("build.gradle", 1500), ("settings.gradle", 200), ("gradlew", 8000), ("README.md", 1500)):
            text(os.path.join(root, f), s)
        deep = os.path.join(root, "src", "main", "java", "com", "example", "app")
        for d, n in (("", 3), ("service", 6), ("service/impl", 8), ("model", 10), ("web/controller", 5)):
            for i in range(n):
                text(os.path.join(deep, d, f"C{i}.java"), small_size())
        for i in range(6):
            text(os.path.join(root, "src", "test", "java", "com", "example", "app", f"T{i}Test.java"), small_size())


def make_template(git, kind, base):
    root = os.path.join(base, kind)
    os.makedirs(root)
    git(root, "init", "-q", "-b", "main")
    template_files(kind, root)
    git(root, "add", "-A")
    git(root, "commit", "-q", "-m", f"Initial {kind} project", date=DATES[kind])
    backdate(os.path.join(root, ".git"), DATES[kind])
    return root


# --- artifacts -------------------------------------------------------------

def npm_package(dir_, name, nested):
    p = mkdir(os.path.join(dir_, name))
    write(os.path.join(p, "package.json"), rng.randint(400, 2500))
    write(os.path.join(p, "README.md"), small_size())
    write(os.path.join(p, "index.js"), small_size())
    lib = mkdir(os.path.join(p, "lib"))
    for i in range(rng.randint(2, 8)):
        write(os.path.join(lib, f"mod{i}.js"), small_size())
    dist = mkdir(os.path.join(p, "dist"))
    for i in range(rng.randint(1, 4)):
        write(os.path.join(dist, f"bundle{i}.js"), small_size())
    if nested:
        dep = mkdir(os.path.join(p, "node_modules", f"{name}-dep"))
        write(os.path.join(dep, "package.json"), rng.randint(300, 1200))
        write(os.path.join(dep, "index.js"), small_size())


def node_modules(root, packages):
    nm = mkdir(os.path.join(root, "node_modules"))
    mkdir(os.path.join(nm, ".bin"))
    for i in range(packages):
        npm_package(nm, f"pkg-{i:03d}", nested=rng.random() < 0.25)


def files(dir_, count, ext, size=small_size):
    mkdir(dir_)
    for i in range(count):
        write(os.path.join(dir_, f"f{i:03d}{ext}"), size())


def rust_target(root, scale):
    t = os.path.join(root, "target", "debug")
    files(os.path.join(t, "deps"), int(40 * scale), ".d")
    files(os.path.join(t, "deps"), int(25 * scale), ".rlib", lambda: rng.randint(20000, 300000))
    for i in range(int(30 * scale)):
        files(os.path.join(t, ".fingerprint", f"crate-{i:03d}"), 3, ".json")
    for i in range(int(12 * scale)):
        files(os.path.join(t, "build", f"crate-{i:03d}", "out"), 3, ".rs")
    for i in range(4):
        files(os.path.join(t, "incremental", f"app-{i}", "s-session"), int(15 * scale), ".o")
    write(os.path.join(root, "target", "CACHEDIR.TAG"), 177)


def python_venv(root, packages):
    sp = os.path.join(root, ".venv", "lib", "python3.11", "site-packages")
    mkdir(os.path.join(root, ".venv", "bin"))
    write(os.path.join(root, ".venv", "pyvenv.cfg"), 120)
    for i in range(packages):
        pkg = os.path.join(sp, f"pkg{i:03d}")
        n = rng.randint(3, 12)
        files(pkg, n, ".py")
        files(os.path.join(pkg, "__pycache__"), n, ".cpython-311.pyc")
        files(os.path.join(sp, f"pkg{i:03d}-1.{i % 9}.0.dist-info"), 4, "")


def gradle_build(root, scale):
    classes = os.path.join(root, "build", "classes", "java", "main", "com", "example", "app")
    for d in ("", "service", "service/impl", "model", "web/controller"):
        files(os.path.join(classes, d), int(25 * scale), ".class")
    files(os.path.join(root, "build", "libs"), 1, ".jar", lambda: rng.randint(200000, 900000))
    files(os.path.join(root, "build", "tmp", "compileJava"), 4, ".bin")
    for i in range(int(6 * scale)):
        files(os.path.join(root, ".gradle", "8.5", f"cache{i}"), 4, ".bin")


def artifacts(kind, root, scale=1.0):
    if kind == "node":
        node_modules(root, int(rng.randint(15, 90) * scale))
        if rng.random() < 0.6:
            files(os.path.join(root, "dist"), rng.randint(5, 30), ".js")
        if rng.random() < 0.3:
            files(os.path.join(root, "coverage", "lcov-report"), rng.randint(10, 40), ".html")
    elif kind == "mono":
        node_modules(root, int(rng.randint(60, 140) * scale))
        for p in ("core", "ui", "cli", "server"):
            pkg = os.path.join(root, "packages", p)
            if rng.random() < 0.7:
                node_modules(pkg, rng.randint(2, 8))
            if rng.random() < 0.8:
                files(os.path.join(pkg, "dist"), rng.randint(5, 20), ".js")
    elif kind == "rust":
        rust_target(root, scale * rng.uniform(0.6, 2.0))
    elif kind == "python":
        python_venv(root, int(rng.randint(10, 45) * scale))
        if rng.random() < 0.3:
            files(os.path.join(root, "build", "lib", "app"), rng.randint(10, 30), ".py")
            files(os.path.join(root, "dist"), 2, ".whl", lambda: rng.randint(20000, 200000))
    elif kind == "gradle":
        gradle_build(root, scale * rng.uniform(0.6, 1.6))


# --- the plan ----------------------------------------------------------------

def pick_kind():
    r = rng.random()
    for kind, share in KINDS:
        if r < share:
            return kind
        r -= share
    return KINDS[-1][0]


def plan(root):
    repos = []
    for n in range(REPOS):
        kind = pick_kind()
        group = rng.choice(GROUPS)
        r = {
            "kind": kind,
            "path": os.path.join(root, group, f"{kind}-{n:03d}"),
            "name": f"{kind}-{n:03d}",
            "built": rng.random() >= NO_ARTIFACTS,
            "unignored": kind in ("node", "mono") and rng.random() < UNIGNORED_BUILD / 0.4,
            "dirty": rng.random() < DIRTY,
            "active": rng.random() < ACTIVE,
            "worktrees": [],
        }
        if rng.random() < WITH_WORKTREES:
            for w in range(1 if rng.random() < 0.7 else 2):
                r["worktrees"].append({
                    "branch": f"feature/{r['name']}-{w}",
                    "path": os.path.join(root, "worktrees", f"{r['name']}-feature-{w}"),
                    "commit": rng.random() < 0.5,  # a commit of its own: not merged
                    "active": rng.random() < 0.15,
                    "built": rng.random() < 0.8,
                })
        repos.append(r)
    return repos


def set_up_repo(git, templates, r):
    """Everything that needs git for one repository; runs on a worker."""
    os.makedirs(os.path.dirname(r["path"]), exist_ok=True)
    subprocess.run(["cp", "-a", templates[r["kind"]], r["path"]], check=True)
    # The copy has new inodes and change times; refresh the index as a clone
    # leaves it, so that `git status` does not re-read every file.
    git(r["path"], "update-index", "-q", "--refresh")
    date = DATES[r["kind"]]
    gitdir = os.path.join(r["path"], ".git")
    for w in r["worktrees"]:
        git(r["path"], "worktree", "add", "-q", "-b", w["branch"], w["path"], date=WORKTREE_DATE)
        wt_gitdir = os.path.join(gitdir, "worktrees", os.path.basename(w["path"]))
        if w["commit"] or w["active"]:
            with open(os.path.join(w["path"], "README.md"), "a") as f:
                f.write(f"\nWork on {w['branch']}.\n")
            git(w["path"], "commit", "-q", "-a", "-m", f"Work on {w['branch']}",
                date=None if w["active"] else WORKTREE_DATE)
        if not w["active"]:
            backdate(wt_gitdir, WORKTREE_DATE)
    if r["active"]:
        with open(os.path.join(r["path"], "README.md"), "a") as f:
            f.write("\nRecent work.\n")
        git(r["path"], "commit", "-q", "-a", "-m", "Recent work")
    else:
        backdate(gitdir, date)
    if r["dirty"]:
        with open(os.path.join(r["path"], "README.md"), "a") as f:
            f.write("\nAn edit not committed yet.\n")


def main():
    global entries
    if len(sys.argv) != 2:
        sys.exit("usage: gen_repos.py OUT_DIR")
    root = os.path.abspath(sys.argv[1])
    os.makedirs(root, exist_ok=True)
    work = tempfile.mkdtemp(prefix=".gen-", dir=os.path.dirname(root))
    try:
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, ".config"))
        open(os.path.join(home, ".gitconfig"), "w").close()
        git = Git(home)
        base = os.path.join(work, "templates")
        templates = {kind: make_template(git, kind, base) for kind, _ in KINDS}
        entries = 0  # template files are counted from the copies below
        repos = plan(root)
        with concurrent.futures.ThreadPoolExecutor(GIT_JOBS) as pool:
            for f in [pool.submit(set_up_repo, git, templates, r) for r in repos]:
                f.result()
        entries = count_tree(root)
        # The dependency and build folders, in plan order for determinism.
        for r in repos:
            if r["built"]:
                artifacts(r["kind"], r["path"])
            if r["unignored"]:
                files(os.path.join(r["path"], "build"), rng.randint(5, 20), ".js")
            for w in r["worktrees"]:
                if w["built"]:
                    artifacts(r["kind"], w["path"], scale=0.5)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    worktrees = sum(len(r["worktrees"]) for r in repos)
    active = sum(r["active"] for r in repos) + sum(w["active"] for r in repos for w in r["worktrees"])
    with open(os.path.join(root, ".complete"), "w") as f:
        f.write(f"{entries}\n")
    print(f"gen_repos: {entries} entries, {len(repos)} repositories, {worktrees} linked worktrees, "
          f"{active} active, in {root}")


if __name__ == "__main__":
    main()
