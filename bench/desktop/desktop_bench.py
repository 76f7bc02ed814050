"""The desktop app's everyday cost, beside the same page in chromium and a
disk-usage GUI from Debian (baobab) where it is installed.

Run under an X server (run.sh starts Xvfb and a session bus):
    desktop_bench.py APP|NAME=APP ... [--runs 3] [--idle 20] [--sizes 2000,20000]
                         [--modes auto] [--no-chromium] [--no-baobab]

Each run starts the real app in temporary HOME/XDG folders holding an
onboarded settings.json and a generated last scan of N findings, and takes:
- launch -> drawn: the first root-window screenshot that matches the settled
  overview (3% of a 64x51 thumbnail may differ, for animation);
- idle CPU of the app and all its child processes over --idle seconds
  (/proc/PID/stat), and their PSS and RSS (smaps_rollup) after it;
- the same CPU share with the pointer resting (moved there, then still) on
  the slide's largest cell and on the main area's header, over --rest
  seconds each, from 2 s after the move;
- click and palette key latency through X input (xdotool): from the input to
  the first screenshot of the window that differs outside the pixels that
  were already changing without input (and, in the JSON only, to the last
  change of that burst, which an animation the input starts stretches);
  screenshots take about 40 ms here, which bounds the resolution.
Configurations run interleaved, one run of each per round; figures are
medians over the rounds. Several builds of the app (NAME=PATH each) run
side by side in the same rounds, so that a change is measured against its
base under the same load. Modes: auto (the app's own renderer choice), gpu
(WebKit's GPU renderer, on software GL here), cpu
(WEBKIT_SKIA_ENABLE_CPU_RENDERING=1), nocomp (WEBKIT_DISABLE_COMPOSITING_MODE=1).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import gi
import numpy as np

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GdkPixbuf  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import gen_scan  # noqa: E402

RENDER_VARS = ("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE")
MODES = {"auto": {}, "gpu": {"WEBKIT_SKIA_ENABLE_CPU_RENDERING": "0"},
         "cpu": {"WEBKIT_SKIA_ENABLE_CPU_RENDERING": "1"}, "nocomp": {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}}


def grab(x=0, y=0, w=None, h=None, thumb=None):
    root = Gdk.get_default_root_window()
    if w is None:
        w, h = root.get_width(), root.get_height()
    pb = Gdk.pixbuf_get_from_window(root, x, y, w, h)
    if pb is None:
        return None
    if thumb:
        pb = pb.scale_simple(thumb[0], thumb[1], GdkPixbuf.InterpType.BILINEAR)
    a = np.frombuffer(pb.get_pixels(), dtype=np.uint8)
    rows = a[: pb.get_rowstride() * pb.get_height()].reshape(pb.get_height(), pb.get_rowstride())
    return rows[:, : pb.get_width() * pb.get_n_channels()].reshape(pb.get_height(), pb.get_width(), -1)[:, :, :3]


def changed(a, b, tolerance=30):
    return np.abs(a.astype(np.int16) - b.astype(np.int16)).sum(axis=2) > tolerance


def descendants(root):
    out, grew = {root}, True
    while grew:
        grew = False
        for p in os.listdir("/proc"):
            if not p.isdigit() or int(p) in out:
                continue
            try:
                ppid = int(open(f"/proc/{p}/stat").read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            if ppid in out:
                out.add(int(p))
                grew = True
    return out


def cpu_seconds(pids):
    total = 0
    for p in pids:
        try:
            f = open(f"/proc/{p}/stat").read().rsplit(")", 1)[1].split()
            total += int(f[11]) + int(f[12])
        except (OSError, IndexError, ValueError):
            pass
    return total / os.sysconf("SC_CLK_TCK")


def memory_mib(pids):
    pss = rss = 0
    for p in pids:
        try:
            for line in open(f"/proc/{p}/smaps_rollup"):
                if line.startswith("Pss:"):
                    pss += int(line.split()[1])
                elif line.startswith("Rss:"):
                    rss += int(line.split()[1])
        except OSError:
            pass
    return pss / 1024, rss / 1024


def launch_to_drawn(proc, settle):
    """Seconds from start to the first thumbnail matching the settled one."""
    t0 = time.monotonic()
    frames = []
    while time.monotonic() - t0 < settle and proc.poll() is None:
        frames.append((time.monotonic() - t0, grab(thumb=(64, 51))))
        time.sleep(0.02)
    if not frames:
        return None
    final = frames[-1][1]
    # The settled screen is not the empty one it started from.
    if changed(frames[0][1], final).mean() < 0.03:
        return None
    return next((t for t, g in frames if changed(g, final).mean() < 0.03), None)


def window_of(pid):
    """The geometry (x, y, w, h) of the process's largest visible window."""
    try:
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                             text=True, timeout=10).stdout.split()
    except (OSError, subprocess.TimeoutExpired):
        return None
    best = None
    for wid in ids:
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True, text=True).stdout
        g = dict(line.split("=", 1) for line in out.split())
        box = (int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"]))
        if not best or box[2] * box[3] > best[2] * best[3]:
            best = box
    return best


def input_latency(box, command):
    """Milliseconds from an X input to the first window screenshot that shows
    its effect, and to the last of the burst of changes it caused (a gap of
    200 ms ends a burst; 1.5 s at most, so an animation the input starts
    makes it about 1,500); None for both when nothing changed."""
    x, y, w, h = box
    before = [grab(x, y, w, h) for _ in range(20)]
    noise = np.zeros(before[0].shape[:2], dtype=bool)
    for f in before[1:]:
        noise |= changed(before[0], f)
    previous = before[-1]
    t0 = time.monotonic()
    subprocess.run(["xdotool"] + command, check=False)
    first = last = None
    while time.monotonic() - t0 < 1.5:
        start = time.monotonic()
        f = grab(x, y, w, h)
        at = (start + time.monotonic()) / 2 - t0
        if (changed(previous, f) & ~noise).sum() > 40:
            first = at if first is None else first
            last = at
        elif last is not None and at - last > 0.2:
            break
        previous = f
    if first is None:
        return None, None
    return round(first * 1000), round(last * 1000)


def temp_home(n, scanned_at):
    top = tempfile.mkdtemp(prefix="sorvane-bench-")
    env = {k: v for k, v in os.environ.items() if k not in RENDER_VARS}
    for var, sub in (("HOME", "home"), ("XDG_DATA_HOME", "home/.local/share"), ("XDG_CONFIG_HOME", "home/.config"),
                     ("XDG_CACHE_HOME", "home/.cache"), ("XDG_STATE_HOME", "home/.local/state")):
        env[var] = os.path.join(top, sub)
        os.makedirs(env[var], exist_ok=True)
    home = env["HOME"]
    os.makedirs(os.path.join(home, "code"), exist_ok=True)
    data = os.path.join(env["XDG_DATA_HOME"], "dev.sorvane.app")
    os.makedirs(data, exist_ok=True)
    settings = {"roots": [os.path.join(home, "code")], "dormantDays": 30, "cliPath": None, "alertFreePercent": 10,
                "alerts": False, "autoScanHours": 0, "github": False, "connectionMbps": 100, "rules": [],
                "onboarded": True, "scanProtected": False}
    with open(os.path.join(data, "settings.json"), "w") as f:
        json.dump(settings, f, indent=2)
    # No "what's new" card over the overview, as in the chromium run: a
    # marker from a later version counts as seen.
    with open(os.path.join(data, "last-seen-version"), "w") as f:
        f.write("999.0.0")
    if n is not None:
        with open(os.path.join(data, "last-scan.json"), "w") as f:
            json.dump(gen_scan.bundle(n, home, scanned_at), f, indent=2, sort_keys=True)
    return top, env


def resting_cpu(pid, at, seconds):
    """% of a core the process tree takes with the pointer resting at a point."""
    subprocess.run(["xdotool", "mousemove", str(at[0]), str(at[1])], check=False)
    time.sleep(2)
    c0 = cpu_seconds(descendants(pid))
    time.sleep(seconds)
    return (cpu_seconds(descendants(pid)) - c0) / seconds * 100


def run_program(argv, env, settle, idle, inputs, rest=0):
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        out = {"drawn_s": launch_to_drawn(proc, settle)}
        c0 = cpu_seconds(descendants(proc.pid))
        time.sleep(idle)
        pids = descendants(proc.pid)
        out["idle_cpu_pct"] = (cpu_seconds(pids) - c0) / idle * 100
        out["pss_mib"], out["rss_mib"] = memory_mib(pids)
        out["processes"] = len(pids)
        box = window_of(proc.pid) if inputs else None
        if box and inputs.get("click") and rest > 0:
            cx, cy = inputs["click"]
            out["rest_main_cpu_pct"] = resting_cpu(proc.pid, (box[0] + box[2] // 2, box[1] + 20), rest)
            out["rest_slide_cpu_pct"] = resting_cpu(proc.pid, (box[0] + cx, box[1] + cy), rest)
        if box and inputs.get("click"):
            cx, cy = inputs["click"]
            out["click_ms"], out["click_settled_ms"] = input_latency(
                box, ["mousemove", str(box[0] + cx), str(box[1] + cy), "click", "1"])
            time.sleep(0.3)
            subprocess.run(["xdotool", "click", "1"], check=False)
            time.sleep(0.5)
        if box and inputs.get("palette"):
            subprocess.run(["xdotool", "mousemove", str(box[0] + box[2] // 2), str(box[1] + 20)], check=False)
            subprocess.run(["xdotool", "key", "ctrl+k"], check=False)
            time.sleep(1.0)
            keys = [input_latency(box, ["key", k]) for k in "node"]
            out["palette_key_ms"] = [first for first, _ in keys]
            out["palette_key_settled_ms"] = [last for _, last in keys]
        return out
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("apps", nargs="+", metavar="APP")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--idle", type=float, default=20)
    ap.add_argument("--rest", type=float, default=10)
    ap.add_argument("--sizes", default="2000,20000")
    ap.add_argument("--modes", default="auto")
    ap.add_argument("--no-chromium", action="store_true")
    ap.add_argument("--no-baobab", action="store_true")
    ap.add_argument("--json", help="also write every run's figures here")
    args = ap.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    modes = args.modes.split(",")
    apps = dict(a.split("=", 1) if "=" in a else ("sorvane-app", a) for a in args.apps)
    scanned_at = int(time.time()) - 60
    chromium = not args.no_chromium and shutil.which("node") and os.path.isdir(os.path.join(ROOT, "app/ui/dist"))
    baobab = not args.no_baobab and shutil.which("baobab")

    configs = []
    for n in sizes:
        if chromium:
            configs.append(("chromium", "-", n))
        configs += [(f"app:{name}", m, n) for name in apps for m in modes]
    if baobab:
        configs.append(("baobab", "-", None))
    results = {c: [] for c in configs}
    click_points = {}
    for round_no in range(args.runs):
        for kind, mode, n in configs:
            if kind == "chromium":
                top = tempfile.mkdtemp(prefix="sorvane-bench-")
                path = os.path.join(top, "last-scan.json")
                with open(path, "w") as f:
                    json.dump(gen_scan.bundle(n, "/home/bench", scanned_at), f)
                proc = subprocess.run(["node", os.path.join(HERE, "chromium_bench.mjs"), path, str(args.idle)],
                                      capture_output=True, text=True, cwd=ROOT)
                shutil.rmtree(top, ignore_errors=True)
                lines = proc.stdout.strip().splitlines()
                if proc.returncode != 0 or not lines:
                    print(f"chromium run failed: {proc.stderr[-2000:]}", file=sys.stderr)
                    continue
                r = json.loads(lines[-1])
                if r.get("click_point"):
                    click_points[n] = (r["click_point"]["x"], r["click_point"]["y"])
                r["drawn_s"] = r.pop("drawn_ms") / 1000 if r.get("drawn_ms") is not None else None
                results[(kind, mode, n)].append(r)
            elif kind.startswith("app:"):
                top, env = temp_home(n, scanned_at)
                env.update(MODES[mode])
                settle = 10 if n <= 5000 else 14
                inputs = {"click": click_points.get(n), "palette": True} if shutil.which("xdotool") else None
                try:
                    results[(kind, mode, n)].append(
                        run_program([apps[kind[4:]]], env, settle, args.idle, inputs, args.rest))
                finally:
                    shutil.rmtree(top, ignore_errors=True)
            else:
                top, env = temp_home(None, scanned_at)
                try:
                    results[(kind, mode, n)].append(run_program(["baobab"], env, 8, args.idle, None))
                finally:
                    shutil.rmtree(top, ignore_errors=True)
            print(f"round {round_no + 1}: {kind} {mode} {n}: {json.dumps(results[(kind, mode, n)][-1:])}",
                  file=sys.stderr, flush=True)

    if args.json:
        with open(args.json, "w") as f:
            json.dump([{"kind": k, "mode": m, "findings": n, "runs": r} for (k, m, n), r in results.items()], f,
                      indent=1)

    def fmt(v, unit, digits=0):
        return "-" if v is None else f"{v:,.{digits}f}{unit}"

    print(f"desktop: medians of {args.runs} interleaved runs, idle over {args.idle:g} s, {os.cpu_count()} cores")
    print("| what | findings | launch -> drawn | idle CPU | pointer on slide | pointer on main | PSS | RSS | procs "
          "| slide draw | click | palette key |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for (kind, mode, n), runs in results.items():
        if not runs:
            continue
        m = lambda key: median([r.get(key) for r in runs])  # noqa: E731
        keys = [k for r in runs for k in (r.get("palette_key_ms") or [])]
        name = f"{kind[4:]} ({mode})" if kind.startswith("app:") else {"chromium": "same page, chromium",
                                                                        "baobab": "baobab"}[kind]
        print(f"| {name} | {fmt(n, '') if n else '-'} | {fmt(m('drawn_s'), ' s', 2)} | {fmt(m('idle_cpu_pct'), '%', 1)} "
              f"| {fmt(m('rest_slide_cpu_pct'), '%', 1)} | {fmt(m('rest_main_cpu_pct'), '%', 1)} "
              f"| {fmt(m('pss_mib'), ' MiB')} | {fmt(m('rss_mib'), ' MiB')} | {fmt(m('processes'), '')} "
              f"| {fmt(m('slide_ms'), ' ms')} | {fmt(m('click_ms'), ' ms')} | {fmt(median(keys), ' ms')} |")


if __name__ == "__main__":
    main()
