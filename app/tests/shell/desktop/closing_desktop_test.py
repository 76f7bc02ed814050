#!/usr/bin/python3
"""The real sorvane-app's ways out, on a desktop that may have no tray.

Run by run-desktop.sh (virtual X server, private session bus, a home of its
own) as
  closing_desktop_test.py SORVANE_APP

- Closing the main window hides it only while a tray host can show the
  icon and its "Quit sorvane" (a StatusNotifierWatcher with a host, or an
  XEmbed tray holding the system-tray selection), whenever that host came;
  with none, closing it ends the application with 0.
- However it ends (closing without a tray, "Quit sorvane", SIGTERM,
  SIGINT), the folder with the tray's picture leaves with it; a second
  launch handed to the running one leaves none either.

Windows are found and closed through libX11 itself, the way a window
manager's close button asks: no X tools are needed.
"""

import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

try:
    import dbus
    from dbus.mainloop.glib import DBusGMainLoop
    from desktop_kit import Watcher, XDisplay, click, indicator_menu, menu_item_id, spin_until
except ImportError as e:
    print(f"closing desktop test: {e}")
    sys.exit(77)

APP = sys.argv[1]
WAIT = 60  # seconds a step may take on a loaded machine before it counts as stuck
TITLE = "sorvane"


class WaysOut(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        DBusGMainLoop(set_as_default=True)
        cls.bus = dbus.SessionBus()
        cls.x = XDisplay()

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="sorvane-closing-")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("SORVANE_")}
        for var, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_CACHE_HOME", "cache"), ("XDG_STATE_HOME", "state"), ("XDG_RUNTIME_DIR", "run")):
            self.env[var] = os.path.join(self.top, sub)
            os.makedirs(self.env[var], mode=0o700)
        self.env["SORVANE_EXAMPLE_DATA"] = "1"
        self.watcher = None
        self.started = []

    def tearDown(self):
        for p in self.started:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.host_leaves()
        self.x.hold_tray_selection(False)
        shutil.rmtree(self.top, ignore_errors=True)

    def start(self):
        app = subprocess.Popen([APP], env=self.env)
        self.started.append(app)
        return app

    def host_comes(self):
        self.watcher = Watcher(self.bus)

    def host_leaves(self):
        if self.watcher:
            self.watcher.leave()
            self.watcher = None

    def icon_folders(self):
        return glob.glob(os.path.join(self.env["XDG_RUNTIME_DIR"], "sorvane-tray-*"))

    def shown(self):
        return self.x.shown_windows(TITLE)

    def ended(self, app):
        """The app's exit status once it ended, or "still running"."""
        spin_until(lambda: app.poll() is not None, WAIT)
        return "still running" if app.poll() is None else app.returncode

    def close_main(self, app):
        windows = spin_until(self.shown, WAIT)
        self.assertEqual(len(windows), 1, "one window is shown: main")
        self.x.close(windows[0])

    def test_closing_main_hides_it_only_while_a_tray_host_is_there(self):
        app = self.start()
        self.assertTrue(spin_until(lambda: self.shown() and self.icon_folders(), WAIT),
                        "main is shown and the tray's picture written")
        hosts = (("an XEmbed tray", lambda: self.x.hold_tray_selection(True), lambda: self.x.hold_tray_selection(False)),
                 ("a StatusNotifier host", self.host_comes, self.host_leaves))
        for name, comes, leaves in hosts:
            with self.subTest(host=name):
                # The host comes after the application started.
                comes()
                self.close_main(app)
                self.assertTrue(spin_until(lambda: not self.shown(), WAIT), "closing main hides it")
                self.assertIsNone(app.poll(), "closing main with a tray host ends the app")
                second = self.start()
                self.assertEqual(self.ended(second), 0, "a second launch hands itself over")
                self.assertTrue(spin_until(self.shown, WAIT), "a second launch brings main back")
                leaves()

        self.close_main(app)
        self.assertEqual(self.ended(app), 0, "closing main without a tray host ends the app as Quit does")
        self.assertEqual(self.icon_folders(), [], "the tray's picture is left behind")

    def test_every_way_out_takes_the_tray_picture_along(self):
        def quit_from_menu(app):
            name, path = self.watcher.items[0]
            menu = indicator_menu(self.bus, name, path)
            row = spin_until(lambda: menu_item_id(menu.GetLayout(0, -1, ["label"])[1], "Quit sorvane"), WAIT)
            click(menu, row)

        ways = (("Quit sorvane", quit_from_menu, 0),
                ("SIGTERM", lambda app: app.send_signal(signal.SIGTERM), -signal.SIGTERM),
                ("SIGINT", lambda app: app.send_signal(signal.SIGINT), -signal.SIGINT))
        self.host_comes()
        for name, leave, status in ways:
            with self.subTest(way=name):
                # A runtime folder of its own, for what an earlier case left.
                self.env["XDG_RUNTIME_DIR"] = os.path.join(self.top, "run-" + name.replace(" ", "-"))
                os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
                self.watcher.items.clear()
                app = self.start()
                try:
                    self.assertTrue(spin_until(lambda: self.watcher.items, WAIT), "the indicator registers")
                    self.assertEqual(len(self.icon_folders()), 1, "the tray's picture is written")
                    leave(app)
                    self.assertEqual(self.ended(app), status)
                    self.assertEqual(self.icon_folders(), [], "the tray's picture is left behind")
                finally:
                    if app.poll() is None:
                        app.kill()
                        app.wait()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
