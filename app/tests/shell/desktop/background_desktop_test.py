#!/usr/bin/python3
"""The real application's background work, in one run of sorvane-app.

Run by run-desktop.sh (virtual X server, private session bus, mock
notification service, a home of its own) as
  background_desktop_test.py SORVANE_APP SORVANE_CLI IDENTITY_HEADER FEEDBACK_ADDRESS

A tray host here (a StatusNotifierWatcher) takes the app-indicator's
registration so the test can click "Send Feedback…" over the menu bus the
way a panel does; a mailto handler registered in the temporary XDG folders
records the link it is handed. Checked, in this order: a disk sample lands
in disk.jsonl at start; an onboarded rule that is due runs on the
scheduler's second tick (one pause of about a minute: the first tick never
runs rules) and says so in a "sorvane" notification; the feedback link
reaches the handler byte for byte.
"""

import json
import os
import platform
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

from desktop_kit import Watcher, click, eventually, indicator_menu, menu_item_id, record_mailto

APP, CLI, IDENTITY, FEEDBACK_ADDRESS = sys.argv[1:5]


def notify_calls(bus):
    mock = bus.get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications")
    calls = mock.GetCalls(dbus_interface="org.freedesktop.DBus.Mock")
    # Notify(app_name, replaces_id, icon, summary, body, actions, hints, timeout)
    return [(str(args[3]), str(args[4])) for _, method, args in calls if method == "Notify"]


class BackgroundWork(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        cls.bus = dbus.SessionBus()
        cls.watcher = Watcher(cls.bus)
        cls.loop = GLib.MainLoop()
        threading.Thread(target=cls.loop.run, daemon=True).start()

        cls.top = tempfile.mkdtemp(prefix="sorvane-background-")
        env = dict(os.environ)
        for var, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_CACHE_HOME", "cache"), ("XDG_STATE_HOME", "state")):
            env[var] = os.path.join(cls.top, sub)
            os.makedirs(env[var])
        env["SORVANE_TRASH_DIR"] = os.path.join(cls.top, "trash")
        env["SORVANE_BIN"] = CLI
        env.pop("SORVANE_EXAMPLE_DATA", None)

        # The desktop's mail program: records the link it was handed.
        cls.mail_record = record_mailto(cls.top, env)

        # Onboarded, with a daily rule whose slot passed two minutes ago and
        # which last ran two days ago: due from the first tick on.
        cls.data = os.path.join(env["XDG_DATA_HOME"], "dev.sorvane.app")
        os.makedirs(cls.data)
        root = os.path.join(cls.top, "projects")
        os.makedirs(root)
        slot = time.localtime(time.time() - 120)
        settings = {
            "roots": [root],
            "onboarded": True,
            "rules": [{
                "id": "nightly-caches", "enabled": True, "scopes": ["caches"], "includeExpensive": False,
                "olderThanDays": None,
                "schedule": {"every": "daily", "weekday": 0, "hour": slot.tm_hour, "minute": slot.tm_min},
                "lastRun": int(time.time()) - 2 * 86400,
            }],
        }
        with open(os.path.join(cls.data, "settings.json"), "w") as f:
            json.dump(settings, f)

        cls.started = time.monotonic()
        cls.log = open(os.path.join(cls.top, "app.log"), "w")
        cls.app = subprocess.Popen([APP], env=env, stdout=cls.log, stderr=subprocess.STDOUT)

    @classmethod
    def tearDownClass(cls):
        cls.app.terminate()
        try:
            cls.app.wait(10)
        except subprocess.TimeoutExpired:
            cls.app.kill()
            cls.app.wait()
        cls.log.close()
        cls.loop.quit()
        with open(os.path.join(cls.top, "app.log")) as f:
            text = f.read()
        if text.strip():
            sys.stderr.write("sorvane-app said:\n" + text)
        subprocess.run(["rm", "-rf", "--", cls.top], check=False)

    def assert_running(self):
        self.assertIsNone(self.app.poll(), "sorvane-app exited")

    def test_1_disk_sample_at_start(self):
        path = os.path.join(self.data, "disk.jsonl")

        def lines():
            try:
                with open(path) as f:
                    return [line for line in f.read().splitlines() if line]
            except FileNotFoundError:
                return None

        found = eventually(lines, 20)
        self.assert_running()
        self.assertTrue(found, "no disk sample in disk.jsonl")
        self.assertEqual(len(found), 1, found)
        sample = json.loads(found[0])
        self.assertIsInstance(sample, dict)

    # After the rule has run, so the command-line program is surely located
    # and its version belongs in the signature.
    def test_3_feedback_reaches_the_mail_program(self):
        self.assertTrue(eventually(lambda: self.watcher.items, 20), "no tray item registered")
        menu = indicator_menu(self.bus, *self.watcher.items[0])
        _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
        item_id = menu_item_id(layout, "Send Feedback…")
        self.assertIsNotNone(item_id, layout)
        click(menu, item_id)

        self.assertTrue(eventually(lambda: os.path.exists(self.mail_record), 15), "the mail program never ran")
        with open(self.mail_record) as f:
            link = f.read()

        with open(IDENTITY) as f:
            app_version = re.search(r'kAppVersion = "([^"]+)"', f.read()).group(1)
        cli_version = subprocess.run([CLI, "--version"], capture_output=True, text=True, check=True).stdout.split()[1]
        os_name = "linux"
        try:
            with open("/etc/os-release") as f:
                for line in f:
                    if line.startswith("PRETTY_NAME="):
                        os_name = line.rstrip("\n")[len("PRETTY_NAME="):].strip('"')
        except OSError:
            pass
        quote = lambda s: urllib.parse.quote(s, safe="-._~")
        body = "\n\n\n--\nsorvane %s \u00b7 CLI %s \u00b7 %s \u00b7 %s\n" % (app_version, cli_version, os_name,
                                                                        platform.machine())
        expected = "mailto:%s?subject=%s&body=%s" % (FEEDBACK_ADDRESS, quote("sorvane %s feedback" % app_version),
                                                     quote(body))
        self.assertEqual(link, expected)

    def test_2_due_rule_runs_on_the_second_tick_and_notifies(self):
        wanted = ("sorvane", "A scheduled cleanup freed 0.0 GB. Undo is in History.")
        got = eventually(lambda: wanted in notify_calls(self.bus), 100)
        elapsed = time.monotonic() - self.started
        self.assert_running()
        self.assertTrue(got, notify_calls(self.bus))
        # Not on the first tick: that one only checks the disk.
        self.assertGreater(elapsed, 50)
        with open(os.path.join(self.data, "settings.json")) as f:
            rule = json.load(f)["rules"][0]
        self.assertGreater(rule["lastRun"], int(time.time()) - 200)
        with open(os.path.join(self.data, "actions.jsonl")) as f:
            records = [json.loads(line) for line in f if line.strip()]
        self.assertEqual([(r.get("trigger"), r.get("ruleId")) for r in records], [("rule", "nightly-caches")])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
