#!/usr/bin/env python3
"""Builds a synthetic tree shaped like a developer's dependency folders.

    gen_tree.py OUT_DIR

- npm-style projects: node_modules with a few hundred packages each, every
  package with lib/, dist/, dist/esm/ and, for some, a nested node_modules;
  many small files (a few hundred bytes to a few KB, some tens of KB).
- pnpm-style projects: a content-addressed store of files, hard-linked into
  each project's node_modules/.pnpm/<name>@<version>/node_modules/<name>/,
  so many names share few inodes, as pnpm makes them.
- a few large files (model-sized blobs), written with real data.

Deterministic (fixed seed). Writes OUT_DIR/.complete last, so a partly built
tree is never taken for a whole one. Prints the number of entries made.
"""

import os
import random
import sys

NPM_PROJECTS = 52
PACKAGES_PER_PROJECT = 250
PNPM_STORE_FILES = 6000
PNPM_PROJECTS = 8
PNPM_PACKAGES = 150
PNPM_FILES_PER_PACKAGE = 10
LARGE_FILES = 3
LARGE_FILE_BYTES = 24 * 1024 * 1024

rng = random.Random(42)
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
    os.makedirs(path, exist_ok=True)
    entries += 1
    return path


def package(dir_, name, nested):
    p = mkdir(os.path.join(dir_, name))
    write(os.path.join(p, "package.json"), rng.randint(400, 2500))
    write(os.path.join(p, "README.md"), small_size())
    write(os.path.join(p, "index.js"), small_size())
    lib = mkdir(os.path.join(p, "lib"))
    for i in range(6):
        write(os.path.join(lib, f"mod{i}.js"), small_size())
    dist = mkdir(os.path.join(p, "dist"))
    for i in range(4):
        write(os.path.join(dist, f"bundle{i}.js"), small_size())
    esm = mkdir(os.path.join(dist, "esm"))
    for i in range(4):
        write(os.path.join(esm, f"bundle{i}.mjs"), small_size())
    if nested:
        dep = mkdir(os.path.join(mkdir(os.path.join(p, "node_modules")), f"{name}-dep"))
        write(os.path.join(dep, "package.json"), rng.randint(300, 1200))
        write(os.path.join(dep, "index.js"), small_size())
        dlib = mkdir(os.path.join(dep, "lib"))
        for i in range(2):
            write(os.path.join(dlib, f"util{i}.js"), small_size())


def npm_projects(root):
    for n in range(NPM_PROJECTS):
        proj = mkdir(os.path.join(root, "code", f"app-{n:02d}"))
        write(os.path.join(proj, "package.json"), 900)
        src = mkdir(os.path.join(proj, "src"))
        for i in range(12):
            write(os.path.join(src, f"file{i}.ts"), small_size())
        nm = mkdir(os.path.join(proj, "node_modules"))
        for i in range(PACKAGES_PER_PROJECT):
            package(nm, f"pkg-{i:03d}", nested=rng.random() < 0.3)


def pnpm_projects(root):
    global entries
    store = os.path.join(root, ".local", "share", "pnpm", "store", "v3", "files")
    files = []
    for i in range(PNPM_STORE_FILES):
        h = f"{rng.getrandbits(128):032x}"
        d = os.path.join(store, h[:2])
        if not os.path.isdir(d):
            mkdir(d)
        f = os.path.join(d, h[2:])
        write(f, small_size())
        files.append(f)
    for n in range(PNPM_PROJECTS):
        proj = mkdir(os.path.join(root, "code", f"pnpm-app-{n}"))
        write(os.path.join(proj, "pnpm-lock.yaml"), 20000)
        dot = mkdir(os.path.join(mkdir(os.path.join(proj, "node_modules")), ".pnpm"))
        for i in range(PNPM_PACKAGES):
            pkg = mkdir(os.path.join(mkdir(os.path.join(mkdir(os.path.join(dot, f"pkg-{i:03d}@1.{i % 7}.0")),
                                                     "node_modules")), f"pkg-{i:03d}"))
            for j in range(PNPM_FILES_PER_PACKAGE):
                os.link(rng.choice(files), os.path.join(pkg, f"f{j}.js"))
                entries += 1


def large_files(root):
    d = mkdir(os.path.join(root, "models"))
    for i in range(LARGE_FILES):
        write(os.path.join(d, f"weights-{i}.bin"), LARGE_FILE_BYTES)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen_tree.py OUT_DIR")
    root = sys.argv[1]
    os.makedirs(root, exist_ok=True)
    npm_projects(root)
    pnpm_projects(root)
    large_files(root)
    with open(os.path.join(root, ".complete"), "w") as f:
        f.write(f"{entries}\n")
    print(f"gen_tree: {entries} entries in {root}")


if __name__ == "__main__":
    main()
