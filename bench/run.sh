#!/bin/sh
# Times sorvane's measurement against `du -sxB1` and `gdu` on one warm
# synthetic tree, checks that the totals equal du's to the byte, and shows
# with strace that the walk stats no entry whose type the listing gave.
#   bench/run.sh BUILD_DIR      (BUILD_DIR configured with -DSORVANE_BENCH=ON)
set -eu

build=${1:?usage: bench/run.sh BUILD_DIR}
cd "$(dirname "$0")/.."
bin=$build/bin/sorvane-measure
out=bench/out
tree=$out/tree
runs=${BENCH_RUNS:-10}

for tool in du gdu hyperfine strace python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "bench: $tool is missing (scripts/install-deps --bench)" >&2; exit 1; }
done
[ -x "$bin" ] || { echo "bench: $bin not built (configure with -DSORVANE_BENCH=ON)" >&2; exit 1; }

if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  python3 bench/gen_tree.py "$tree"
fi
tree=$(realpath "$tree")
echo "tree: $tree ($(cat "$tree/.complete") entries), $(nproc) cores"

# Warm the caches once, so every tool meets the same warm tree.
du -sxB1 "$tree" >/dev/null

gdu_cmd="gdu -n -p -s -x --no-prefix"
ours=$("$bin" size "$tree")
du_total=$(du -sxB1 "$tree" | cut -f1)
gdu_total=$($gdu_cmd "$tree" | awk '{print $1}')
echo "totals: sorvane $ours, du $du_total, gdu $gdu_total"
if [ "$ours" != "$du_total" ]; then
  echo "bench: FAIL: sorvane's total differs from du's" >&2
  exit 1
fi
echo "totals: sorvane equals du to the byte"

hyperfine --shell=none --warmup 2 --runs "$runs" --export-json "$out/hyperfine.json" \
  -n sorvane "$bin size $tree" \
  -n du "du -sxB1 $tree" \
  -n gdu "$gdu_cmd $tree"

python3 - "$out/hyperfine.json" <<'EOF'
import json, sys
res = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours = res["sorvane"]["mean"]
for name in ("du", "gdu"):
    print(f"ratio: {name} / sorvane = {res[name]['mean'] / ours:.2f}x "
          f"(sorvane {ours * 1000:.1f} ms, {name} {res[name]['mean'] * 1000:.1f} ms)")
EOF

# The walk takes every entry's type from getdents64: on a file system that
# reports d_type there is no stat call per entry at all.
strace -c -f -o "$out/strace-walk.txt" "$bin" walk "$tree"
echo "walk syscalls (stat family and listing):"
grep -E 'getdents64|stat|total' "$out/strace-walk.txt" || true
# The measurement needs each entry's blocks: one fstatat per entry.
strace -c -f -o "$out/strace-size.txt" "$bin" size "$tree" >/dev/null
echo "size syscalls (stat family and listing):"
grep -E 'getdents64|stat|total' "$out/strace-size.txt" || true

# --- The project scan --------------------------------------------------------
# The whole project scan (discovery, both analyses, every git command) over a
# folder of a few hundred repositories, beside du and gdu measuring the same
# folder. Goal: no more than 1.5 times gdu's time. `size` (sorvane's
# measurement of the whole folder, no git) shows how much of the scan is
# measuring.
#
# The repositories live outside this checkout (bench/out/repos links to
# them): the scan looks for a repository enclosing its root, and inside a
# checkout it would find this one and treat every bench repository as part
# of it.
repos_home=${BENCH_REPOS_DIR:-/var/tmp/sorvane-bench-$(id -u)}
mkdir -p "$repos_home"
repos_home=$(realpath "$repos_home")
d=$repos_home
while [ "$d" != / ]; do
  if [ -e "$d/.git" ]; then
    echo "bench: $repos_home lies inside the git checkout $d; set BENCH_REPOS_DIR elsewhere" >&2
    exit 1
  fi
  d=$(dirname "$d")
done
repos=$repos_home/repos
# The active repositories were committed to when the tree was made; after
# three weeks they would count as dormant, so the tree is made again.
if [ ! -f "$repos/.complete" ] || [ -n "$(find "$repos/.complete" -mtime +20)" ]; then
  rm -rf "$repos"
  python3 bench/gen_repos.py "$repos"
fi
ln -sfn "$repos" "$out/repos"
echo
echo "repositories: $repos ($(cat "$repos/.complete") entries), $(nproc) cores"

du -sxB1 "$repos" >/dev/null
"$bin" projects "$repos" >"$out/projects.txt"
echo "project scan (one run):"
sed 's/^/  /' "$out/projects.txt"

hyperfine --shell=none --warmup 2 --runs "$runs" --export-json "$out/hyperfine-projects.json" \
  -n scan "$bin projects $repos" \
  -n du "du -sxB1 $repos" \
  -n gdu "$gdu_cmd $repos" \
  -n size "$bin size $repos"

python3 - "$out/hyperfine-projects.json" "$out/projects.txt" <<'EOF_PY'
import json, sys
res = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
figures = dict(line.split(" ", 1) for line in open(sys.argv[2]).read().splitlines())
scan = res["scan"]["mean"]
for name in ("du", "gdu"):
    print(f"ratio: scan / {name} = {scan / res[name]['mean']:.2f}x "
          f"(scan {scan * 1000:.1f} ms, {name} {res[name]['mean'] * 1000:.1f} ms)")
limit = 1.5 * res["gdu"]["mean"]
verdict = "met" if scan <= limit else f"missed by {(scan / limit - 1) * 100:.0f}% ({(scan - limit) * 1000:.0f} ms)"
print(f"goal: scan <= 1.5x gdu ({limit * 1000:.1f} ms): {verdict}")
print(f"measuring the whole tree alone (no git): {res['size']['mean'] * 1000:.1f} ms")
print(f"git calls: {figures['git_calls']}, peak memory: {int(figures['peak_rss_kib']) / 1024:.1f} MiB")
EOF_PY

# Where the scan's time goes: in the kernel (process starts for git, the
# listing and stat calls of the walk and the measurements), and how long the
# same git commands take on their own, as many at a time as the git pool runs.
strace -c -f -o "$out/strace-projects.txt" "$bin" projects "$repos" >/dev/null
echo "project scan syscalls (processes, listing, stat family):"
grep -E 'execve|clone|wait4|getdents64|stat|total' "$out/strace-projects.txt" || true
strace -f -qq -e trace=execve -e signal=none -s 4096 -o "$out/strace-projects-exec.txt" "$bin" projects "$repos" >/dev/null
python3 bench/git_replay.py "$out/strace-projects-exec.txt" "$(nproc | awk '{print ($1 < 8) ? $1 : 8}')"

# --- The desktop app ---------------------------------------------------------
echo
bench/desktop/run.sh "$build"
