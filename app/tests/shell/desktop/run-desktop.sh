#!/bin/sh
# Runs the desktop test program under a virtual X server and a private
# session bus, in a home of its own. Exit 77 (skipped) when a piece of the
# desktop test kit is missing.
set -eu
for tool in xvfb-run dbus-run-session gdbus; do
  command -v "$tool" >/dev/null 2>&1 || { echo "desktop tests: $tool is missing (scripts/install-deps)"; exit 77; }
done
# Debian's python3-dbusmock lives beside the system interpreter, which a
# user-installed python3 on PATH may hide.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import dbusmock' 2>/dev/null || { echo "desktop tests: python3-dbusmock is missing"; exit 77; }
export SORVANE_TEST_PYTHON="$python"
# The Python tests share a module beside them: no byte-code in the source tree.
export PYTHONDONTWRITEBYTECODE=1

home=$(mktemp -d)
# A web page process of the program under test outlives it by a moment and
# may still be writing its caches here: retry rather than fail the run.
remove_home() {
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$home" 2>/dev/null && return 0
    sleep 0.3
  done
  rm -rf "$home" || echo "desktop tests: left $home behind"
}
trap remove_home EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/run"
# GTK must not hand the save dialog to a desktop portal: the test answers
# the dialog in process.
export GTK_USE_PORTAL=0 NO_AT_BRIDGE=1

xvfb-run -a -s "-screen 0 1920x1080x24" \
  dbus-run-session -- "$(dirname "$0")/desktop-session.sh" "$@"
