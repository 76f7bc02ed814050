#!/usr/bin/python3
"""The real sorvane-app at the edges of its start: no display, no session bus.

Run by run-desktop.sh (virtual X server, a home of its own) as
  instance_desktop_test.py SORVANE_APP

- `--version` and `--help` answer on stdout and exit 0 with neither DISPLAY
  nor WAYLAND_DISPLAY set: nothing opens a display for them.
- With the session bus unreachable a launch cannot hand itself to the
  running instance over the bus; the data folder's lock stops it instead:
  the second launch says so on stderr and exits 0, the first runs on; the
  same with another user's lock file in the data folder.
- Run as root on a data folder of another user (sudo with the user's HOME)
  it refuses to start, naming the owner, and touches no file there.
"""

import fcntl
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

APP = sys.argv[1]
WAIT = 60  # seconds a step may take on a loaded machine before it counts as stuck


def quiet_env(top, **extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("SORVANE_")}
    for var, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                     ("XDG_CACHE_HOME", "cache"), ("XDG_STATE_HOME", "state")):
        env[var] = os.path.join(top, sub)
        os.makedirs(env[var], exist_ok=True)
    env.update(extra)
    return env


def lock_is_held(path, flags=os.O_RDWR):
    try:
        fd = os.open(path, flags | os.O_CLOEXEC)
    except FileNotFoundError:
        return False
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        fcntl.flock(fd, fcntl.LOCK_UN)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(fd)


class Start(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="sorvane-instance-")
        self.started = []

    def tearDown(self):
        for p in self.started:
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=WAIT)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.top, ignore_errors=True)

    @staticmethod
    def wait_for(done):
        deadline = time.monotonic() + WAIT
        while not done() and time.monotonic() < deadline:
            time.sleep(0.2)

    def assert_second_launch_turned_away(self, env, first):
        """A second launch says the app runs already, ends at once with 0 and
        leaves the first one running."""
        second = subprocess.Popen([APP], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.started.append(second)
        try:
            out, err = second.communicate(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.fail("the second launch started a second instance")
        self.assertEqual(second.returncode, 0, err)
        self.assertIn("sorvane-app is already running", err)
        self.assertEqual(out, "")
        self.assertIsNone(first.poll(), "the first instance ended with the second")

    def test_version_and_help_need_no_display(self):
        env = quiet_env(self.top)
        for var in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(var, None)
        for arg, check in (("--version", lambda out: out == "sorvane-app 0.1.6\n"),
                           ("--help", lambda out: out.startswith("sorvane-app 0.1.6: ") and "--version" in out)):
            r = subprocess.run([APP, arg], env=env, capture_output=True, text=True, timeout=WAIT)
            self.assertEqual(r.returncode, 0, f"{arg}: {r.stderr}")
            self.assertTrue(check(r.stdout), f"{arg}: {r.stdout!r}")
            self.assertEqual(r.stderr, "", arg)
        self.assertEqual(os.listdir(env["XDG_DATA_HOME"]), [], "answering touched the data folder")

    def test_without_a_session_bus_the_second_launch_leaves_the_first_running(self):
        env = quiet_env(self.top, SORVANE_EXAMPLE_DATA="1",
                        DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.top, "no-bus"))
        lock = os.path.join(env["XDG_DATA_HOME"], "dev.sorvane.app", "instance.lock")
        first = subprocess.Popen([APP], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(first)
        self.wait_for(lambda: os.path.isdir(os.path.dirname(lock)) or first.poll() is not None)
        self.assertIsNone(first.poll(), "the first instance ended")
        # Its lock comes right after its data folder.
        self.wait_for(lambda: lock_is_held(lock) or first.poll() is not None)

        self.assert_second_launch_turned_away(env, first)
        self.assertTrue(lock_is_held(lock), "the first instance holds the data folder's lock")

    def test_another_users_lock_file_does_not_let_a_second_instance_run(self):
        if os.geteuid() != 0:
            self.skipTest("only root can give a file to another user")
        env = quiet_env(self.top, SORVANE_EXAMPLE_DATA="1",
                        DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.top, "no-bus"))
        data = os.path.join(env["XDG_DATA_HOME"], "dev.sorvane.app")
        os.makedirs(data)
        lock = os.path.join(data, "instance.lock")
        with open(lock, "w"):
            pass
        os.chown(lock, NOBODY, NOBODY)  # as a run as root could leave it
        first = subprocess.Popen([APP], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(first)
        self.wait_for(lambda: folder_lock_is_held(data) or first.poll() is not None)
        self.assertIsNone(first.poll(), "the first instance ended")

        self.assert_second_launch_turned_away(env, first)

    def test_another_users_data_folder_is_refused_untouched(self):
        if os.geteuid() != 0:
            self.skipTest("only root can give a folder to another user")
        env = quiet_env(self.top, SORVANE_EXAMPLE_DATA="1")
        env.pop("XDG_DATA_HOME")
        share = os.path.join(env["HOME"], ".local", "share")
        data = os.path.join(share, "dev.sorvane.app")
        os.makedirs(data)
        with open(os.path.join(data, "disk.jsonl"), "w") as f:
            f.write('{"ts":1,"total":10,"free":5}\n')
        for root, dirs, files in os.walk(env["HOME"]):
            for name in [root] + [os.path.join(root, n) for n in files]:
                os.chown(name, NOBODY, NOBODY)
        before = tree(env["HOME"])
        r = subprocess.run([APP], env=env, capture_output=True, text=True, timeout=WAIT)
        self.assertNotEqual(r.returncode, 0, "it started")
        owner = pwd.getpwuid(NOBODY).pw_name
        self.assertIn(f"the data folder {data} belongs to {owner} (uid {NOBODY}), not to root (uid 0)", r.stderr)
        self.assertEqual(r.stdout, "")
        self.assertEqual(tree(env["HOME"]), before, "a file of theirs was touched")


NOBODY = 65534


def tree(top):
    """Every path under top with its owner, mode, size and change time."""
    out = {}
    for root, dirs, files in os.walk(top):
        for name in [root] + [os.path.join(root, n) for n in files]:
            st = os.lstat(name)
            out[name] = (st.st_uid, st.st_mode, st.st_size, st.st_ctime_ns, st.st_mtime_ns)
    return out


def folder_lock_is_held(path):
    return lock_is_held(path, os.O_RDONLY | os.O_DIRECTORY)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
