#!/bin/sh
# The desktop app's cost (launch to drawn overview, idle CPU, memory, input
# latency) beside the same page in chromium and baobab's first window, under
# a virtual X server and a private session bus. See desktop_bench.py.
#   bench/desktop/run.sh BUILD_DIR
# BENCH_DESKTOP_RUNS (3), BENCH_IDLE_SECONDS (20), BENCH_REST_SECONDS (10),
# BENCH_DESKTOP_SIZES (2000,20000) and BENCH_DESKTOP_MODES (auto; or any of
# auto,gpu,cpu,nocomp) change what is run.
set -eu

build=${1:?usage: bench/desktop/run.sh BUILD_DIR}
cd "$(dirname "$0")/../.."
app=$build/bin/sorvane-app
[ -x "$app" ] || { echo "bench: $app not built" >&2; exit 1; }
for tool in xvfb-run dbus-run-session xdotool node; do
  command -v "$tool" >/dev/null 2>&1 || { echo "bench: $tool is missing (scripts/install-deps --bench)" >&2; exit 1; }
done
# Debian's python3 carries gi and numpy; a user-installed python3 on PATH may not.
python=/usr/bin/python3
"$python" -c 'import gi, numpy' 2>/dev/null || { echo "bench: python3-gi or python3-numpy is missing" >&2; exit 1; }
[ -f app/ui/node_modules/playwright-core/package.json ] || { echo "bench: run \`make ui\` first" >&2; exit 1; }

mkdir -p bench/out
# PYTHONDONTWRITEBYTECODE: no byte-code beside the sources.
PYTHONDONTWRITEBYTECODE=1 xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  "$python" bench/desktop/desktop_bench.py "$app" \
    --runs "${BENCH_DESKTOP_RUNS:-3}" --idle "${BENCH_IDLE_SECONDS:-20}" --rest "${BENCH_REST_SECONDS:-10}" \
    --sizes "${BENCH_DESKTOP_SIZES:-2000,20000}" --modes "${BENCH_DESKTOP_MODES:-auto}" \
    --json bench/out/desktop.json 2>bench/out/desktop.log
