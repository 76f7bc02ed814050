"""The real sorvane-app under a tray host played over D-Bus.

A StatusNotifierWatcher takes the app-indicator's registration; the test
then reads the indicator's dbusmenu, clicks its rows as a panel would and
checks the X windows and the process: the popover at the monitor's
top-right, main hidden by closing it, a second launch raising main and
leaving with 0, and "Quit sorvane" ending the app with 0.

Usage: python3 tray_host_test.py SORVANE_APP. Runs inside the desktop test
session (X server, session bus, openbox); exit 77 when a tool is missing.
"""

import os
import shutil
import subprocess
import sys

try:
    import dbus
    from dbus.mainloop.glib import DBusGMainLoop
    from desktop_kit import Watcher, click, indicator_menu, spin_until
except ImportError as e:
    print(f"tray host test: {e}")
    sys.exit(77)
for tool in ("xdotool", "xwininfo"):
    if not shutil.which(tool):
        print(f"tray host test: {tool} is missing")
        sys.exit(77)

SCREEN_W = 1920
MAIN_W, POPOVER_W = 1280, 380


failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print(f"FAIL: {what}", flush=True)
    return ok


def visible_windows():
    """(width, x, y) of the mapped top-level windows titled "sorvane"."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^sorvane$"],
                         capture_output=True, text=True).stdout.split()
    found = []
    for wid in out:
        info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
        fields = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        try:
            found.append((int(fields["Width"]), int(fields["Absolute upper-left X"]),
                          int(fields["Absolute upper-left Y"]), wid))
        except (KeyError, ValueError):
            pass
    return found


def active_window():
    return subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()


def window_of_width(width):
    for w in visible_windows():
        if w[0] == width:
            return w
    return None


def main():
    app_bin = sys.argv[1]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)

    env = dict(os.environ, SORVANE_EXAMPLE_DATA="1")
    app = subprocess.Popen([app_bin], env=env)
    try:
        run(bus, watcher, app_bin, env, app)
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("tray host test passed")
    return 0


def run(bus, watcher, app_bin, env, app):
    if not check(spin_until(lambda: watcher.items, 30), "the indicator registers with the watcher"):
        return
    menu = indicator_menu(bus, *watcher.items[0])

    def rows():
        _, layout = menu.GetLayout(0, -1, ["label", "type", "visible"])
        return [(int(child[0]), child[1].get("type", "standard"), str(child[1].get("label", "")))
                for child in layout[2] if child[1].get("visible", True)]

    spin_until(lambda: len(rows()) == 7, 10)
    layout = rows()
    shown = [("separator" if kind == "separator" else label) for _, kind, label in layout]
    check(shown == ["Disk status…", "Open sorvane", "Scan now", "separator", "Send Feedback…",
                    "separator", "Quit sorvane"], f"the tray menu's rows, got {shown}")
    ids = {label: row_id for row_id, _, label in layout}

    if not check(spin_until(lambda: window_of_width(MAIN_W), 30), "the main window is shown at start"):
        return

    click(menu, ids["Disk status…"])
    popover = spin_until(lambda: window_of_width(POPOVER_W), 10)
    if check(popover, "Disk status… shows the popover"):
        width, x, y, _ = popover
        check(x + width == SCREEN_W and y == 0, f"the popover sits at the top-right, got x={x} y={y} w={width}")

    main_win = window_of_width(MAIN_W)
    if main_win:
        # The popover is made on first use, so on a loaded machine its own
        # request for focus can reach the window manager after ours: wait
        # for it, then make main the active window before the key goes out.
        if popover:
            spin_until(lambda: active_window() == popover[3], 5)

        def activate_main():
            subprocess.run(["xdotool", "windowactivate", "--sync", main_win[3]], check=False)
            return active_window() == main_win[3]

        check(spin_until(activate_main, 10), "main can be made the active window")
        # openbox closes the active window on Alt+F4, as the user would.
        subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], check=False)
        check(spin_until(lambda: not window_of_width(MAIN_W), 10), "closing main hides it")
        check(app.poll() is None, "closing main leaves the app running")

    second = subprocess.Popen([app_bin], env=env)
    try:
        code = second.wait(timeout=30)
    except subprocess.TimeoutExpired:
        second.kill()
        code = "still running"
    check(code == 0, f"a second launch exits 0, got {code}")
    check(spin_until(lambda: window_of_width(MAIN_W), 10), "a second launch raises main")
    check(not window_of_width(POPOVER_W), "raising main hides the popover")

    click(menu, ids["Quit sorvane"])
    try:
        code = app.wait(timeout=20)
    except subprocess.TimeoutExpired:
        code = "still running"
    check(code == 0, f"Quit sorvane exits 0, got {code}")


if __name__ == "__main__":
    sys.exit(main())
