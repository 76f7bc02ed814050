#!/usr/bin/python3
"""What `make install` and `make package` put on a machine.

Run by app/tests/shell/desktop/run-desktop.sh (virtual X server, private
session bus, a home of its own) as
  install_test.py BUILD_DIR IDENTITY_HEADER

Installs the build into a temporary DESTDIR and checks the tree: the exact
set of files, both programs answering --version from there, every man page
rendering, bash completing `sorvane cl` to `clean`, the desktop entry and
AppStream data passing their validators, and the installed app finding the
command-line program beside itself (no SORVANE_BIN, nothing on PATH). Then
builds the Debian package and reads its file list and Depends.
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

BUILD, IDENTITY = sys.argv[1:3]
with open(IDENTITY) as f:
    APP_VERSION = re.search(r'kAppVersion = "([^"]+)"', f.read()).group(1)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests", "shell",
                                "desktop"))

PREFIX = "/usr/local"
MAN_PAGES = ["sorvane", "sorvane-scan", "sorvane-worktrees", "sorvane-caches", "sorvane-clean", "sorvane-completions"]
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]


def expected_files(prefix):
    files = {
        "bin/sorvane", "bin/sorvane-app",
        "share/bash-completion/completions/sorvane",
        "share/zsh/vendor-completions/_sorvane",
        "share/fish/vendor_completions.d/sorvane.fish",
        "share/applications/dev.sorvane.app.desktop",
        "share/metainfo/dev.sorvane.app.metainfo.xml",
        "share/icons/hicolor/scalable/apps/dev.sorvane.app.svg",
    }
    files |= {"share/man/man1/%s.1" % page for page in MAN_PAGES}
    files |= {"share/icons/hicolor/%dx%d/apps/dev.sorvane.app.png" % (n, n) for n in ICON_SIZES}
    files |= {"share/sorvane/schema/%s.schema.json" % name for name in ("sorvane", "clean", "progress", "error")}
    return {os.path.join(prefix, f) for f in files}


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=120, **kw)


class InstallTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="sorvane-install-")
        cls.dest = os.path.join(cls.top, "dest")
        env = dict(os.environ, DESTDIR=cls.dest)
        done = run(["cmake", "--install", BUILD, "--prefix", PREFIX], env=env)
        assert done.returncode == 0, done.stdout + done.stderr
        cls.root = cls.dest + PREFIX

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def test_the_tree_is_what_a_desktop_expects(self):
        found = set()
        for folder, _, names in os.walk(self.dest):
            found |= {os.path.join(folder, n)[len(self.dest):] for n in names}
        self.assertEqual(found, expected_files(PREFIX))
        for program in ("bin/sorvane", "bin/sorvane-app"):
            self.assertTrue(os.access(self.path(program), os.X_OK), program)

    def test_both_programs_answer_their_version_without_a_display(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        cli = run([self.path("bin/sorvane"), "--version"], env=env)
        self.assertEqual(cli.returncode, 0, cli.stderr)
        self.assertRegex(cli.stdout, r"^sorvane \d+\.\d+\.\d+ ")
        app = run([self.path("bin/sorvane-app"), "--version"], env=env)
        self.assertEqual((app.returncode, app.stdout), (0, "sorvane-app %s\n" % APP_VERSION), app.stderr)

    def test_every_man_page_renders(self):
        for page in MAN_PAGES:
            with self.subTest(page=page):
                shown = run(["man", "-l", "-Tutf8", self.path("share/man/man1/%s.1" % page)],
                            env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
                self.assertEqual(shown.returncode, 0, shown.stderr)
                text = re.sub(".\b", "", shown.stdout)  # the pager-less overstrike of bold
                self.assertIn("NAME", text)
                self.assertRegex(text, re.escape(page) + r"\s+-\s")
                self.assertNotIn("warning", shown.stderr)

    def test_bash_completes_a_subcommand(self):
        script = self.path("share/bash-completion/completions/sorvane")
        shown = run(["bash", "--norc", "--noprofile", "-c",
                     'source "$1"; COMP_WORDS=(sorvane cl); COMP_CWORD=1; _sorvane; printf "%s\\n" "${COMPREPLY[@]}"',
                     "complete", script])
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stdout.split(), ["clean"])

    def test_desktop_entry_and_appstream_data_validate(self):
        entry = self.path("share/applications/dev.sorvane.app.desktop")
        checked = run(["desktop-file-validate", entry])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotIn("error", checked.stdout)
        with open(entry) as f:
            lines = f.read().splitlines()
        for wanted in ("Exec=sorvane-app", "Icon=dev.sorvane.app", "Categories=Utility;System;", "StartupNotify=true"):
            self.assertIn(wanted, lines)
        metainfo = self.path("share/metainfo/dev.sorvane.app.metainfo.xml")
        checked = run(["appstreamcli", "validate", "--no-net", metainfo])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_the_installed_app_finds_the_program_beside_it(self):
        # Nothing names the command-line program: no SORVANE_BIN, a PATH
        # without it, no setting. The feedback mail names the version of the
        # program the app located, so "CLI <version>" there proves it found
        # the copy beside itself.
        import dbus
        import dbus.mainloop.glib
        from gi.repository import GLib
        from desktop_kit import Watcher, click, eventually, indicator_menu, menu_item_id, record_mailto

        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        bus = dbus.SessionBus()
        watcher = Watcher(bus)
        loop = GLib.MainLoop()
        threading.Thread(target=loop.run, daemon=True).start()

        home = os.path.join(self.top, "home")
        env = {k: v for k, v in os.environ.items() if k not in ("SORVANE_BIN", "SORVANE_EXAMPLE_DATA")}
        for var, sub in (("HOME", ""), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_CACHE_HOME", "cache"), ("XDG_STATE_HOME", "state")):
            env[var] = os.path.join(home, sub)
            os.makedirs(env[var], exist_ok=True)
        env["PATH"] = "/usr/bin:/bin"
        env["SHELL"] = "/bin/sh"
        record = record_mailto(self.top, env)

        cli_version = run([self.path("bin/sorvane"), "--version"]).stdout.split()[1]
        log = open(os.path.join(self.top, "app.log"), "w")
        app = subprocess.Popen([self.path("bin/sorvane-app")], env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            self.assertTrue(eventually(lambda: watcher.items, 30), "no tray item registered")
            menu = indicator_menu(bus, *watcher.items[0])

            def link_names_the_cli():
                _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
                click(menu, menu_item_id(layout, "Send Feedback…"))
                if not eventually(lambda: os.path.exists(record), 10):
                    return False
                with open(record) as f:
                    link = f.read()
                os.unlink(record)
                return ("CLI%%20%s%%20" % cli_version) in link

            self.assertTrue(eventually(link_names_the_cli, 60), "the app never located the program beside it")
            self.assertIsNone(app.poll(), "sorvane-app exited")
        finally:
            app.terminate()
            try:
                app.wait(10)
            except subprocess.TimeoutExpired:
                app.kill()
                app.wait()
            log.close()
            loop.quit()


class DebianPackage(unittest.TestCase):
    def test_the_package_holds_the_tree_under_usr_and_depends_on_git(self):
        out = tempfile.mkdtemp(prefix="sorvane-package-")
        try:
            made = run(["cpack", "-G", "DEB", "-B", out], cwd=BUILD)
            self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
            debs = glob.glob(os.path.join(out, "sorvane_*_amd64.deb")) or glob.glob(os.path.join(out, "sorvane_*.deb"))
            self.assertEqual(len(debs), 1, os.listdir(out))
            listed = run(["dpkg-deb", "-c", debs[0]])
            self.assertEqual(listed.returncode, 0, listed.stderr)
            files = {line.split()[-1].lstrip(".") for line in listed.stdout.splitlines() if not line.startswith("d")}
            self.assertEqual(files, expected_files("/usr"))
            depends = run(["dpkg-deb", "-f", debs[0], "Depends"]).stdout.strip()
            names = [d.strip().split()[0] for d in depends.split(",")]
            self.assertIn("git", names)
            # Read off what the programs link, not written by hand.
            for library in ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libstdc++6"):
                self.assertIn(library, names)
        finally:
            shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
