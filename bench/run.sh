#!/bin/sh
# Times sorvane's measurement against `du -sxB1` and `gdu` on one warm
# synthetic tree, checks that the totals equal du's to the byte, and shows
# with strace that the walk stats no entry whose type the listing gave.
#   bench/run.sh BUILD_DIR      (BUILD_DIR configured with -DSORVANE_BENCH=ON)
set -eu

build=${1:?usage: bench/run.sh BUILD_DIR}
cd "$(dirname "$0")/.."
bin=$build/bench/sorvane-measure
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
