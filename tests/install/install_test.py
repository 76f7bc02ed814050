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
builds the Debian package and reads its file list, modes, Depends and what
lintian says of it; and runs `make install`, a package build and `make
uninstall` on a DESTDIR, and `make uninstall` against records that name
more than the install, links in its way, and files it may not remove.
"""

import glob
import gzip
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import threading
import unittest

BUILD, IDENTITY = sys.argv[1:3]
with open(IDENTITY) as f:
    APP_VERSION = re.search(r'kAppVersion = "([^"]+)"', f.read()).group(1)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests", "shell",
                                "desktop"))

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PREFIX = "/usr/local"
MAN_PAGES = ["sorvane", "sorvane-scan", "sorvane-worktrees", "sorvane-caches", "sorvane-clean", "sorvane-completions",
             "sorvane-app"]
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
    files |= {"share/man/man1/%s.1.gz" % page for page in MAN_PAGES}
    files |= {"share/doc/sorvane/copyright", "share/doc/sorvane/changelog.gz"}
    files |= {"share/icons/hicolor/%dx%d/apps/dev.sorvane.app.png" % (n, n) for n in ICON_SIZES}
    files |= {"share/sorvane/schema/%s.schema.json" % name for name in ("sorvane", "clean", "progress", "error")}
    return {os.path.join(prefix, f) for f in files}


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=120, **kw)


def with_umask(mask):
    """A preexec_fn: the child builds or installs under this umask."""
    return lambda: os.umask(mask)


def make(*args, **kw):
    return run(["make", "--no-print-directory", "-C", SOURCE, "BUILD=" + os.path.abspath(BUILD)] + list(args), **kw)


def build_package(out, **kw):
    """The Debian package of this build tree, as `cpack` in it makes one."""
    made = run(["cpack", "-G", "DEB", "-B", out], cwd=BUILD, **kw)
    assert made.returncode == 0, made.stdout + made.stderr
    debs = glob.glob(os.path.join(out, "sorvane_*.deb"))
    assert len(debs) == 1, os.listdir(out)
    return debs[0]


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
                shown = run(["man", "-l", "-Tutf8", self.path("share/man/man1/%s.1.gz" % page)],
                            env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
                self.assertEqual(shown.returncode, 0, shown.stderr)
                text = re.sub(".\b", "", shown.stdout)  # the pager-less overstrike of bold
                self.assertIn("NAME", text)
                self.assertRegex(text, re.escape(page) + r"\s+-\s")
                self.assertNotIn("warning", shown.stderr)

    def test_help_and_man_page_say_where_the_app_lives_with_and_without_a_tray(self):
        # Where no tray host shows the icon, closing the window ends the app:
        # neither text may promise the tray alone.
        said = ('Where a tray shows its icon, it stays there until "Quit sorvane"; '
                'where none shows, it runs while its window is open.')
        flat = lambda text: " ".join(text.replace("\u201c", '"').replace("\u201d", '"').split())
        shown = run([self.path("bin/sorvane-app"), "--help"])
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertIn(said, flat(shown.stdout))
        page = run(["man", "-l", "-Tutf8", self.path("share/man/man1/sorvane-app.1.gz")],
                   env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
        self.assertEqual(page.returncode, 0, page.stderr)
        self.assertIn(said, flat(re.sub(".\b", "", page.stdout)))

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
    @classmethod
    def setUpClass(cls):
        # Built under umask 000: what the package holds must not depend on
        # the builder's.
        cls.out = tempfile.mkdtemp(prefix="sorvane-package-")
        cls.deb = build_package(cls.out, preexec_fn=with_umask(0))
        listed = run(["dpkg-deb", "-c", cls.deb])
        assert listed.returncode == 0, listed.stderr
        cls.entries = [line.split() for line in listed.stdout.splitlines()]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def member(self, path):
        shown = subprocess.run(["dpkg-deb", "--fsys-tarfile", self.deb], capture_output=True, timeout=120)
        with tarfile.open(fileobj=io.BytesIO(shown.stdout)) as tar:
            return tar.extractfile("." + path).read()

    def test_the_package_holds_the_tree_under_usr_and_depends_on_git(self):
        files = {e[-1].lstrip(".") for e in self.entries if not e[0].startswith("d")}
        self.assertEqual(files, expected_files("/usr"))
        names = [d.strip().split()[0] for d in self.field("Depends").split(",")]
        self.assertIn("git", names)
        # Read off what the programs link, not written by hand.
        for library in ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libstdc++6"):
            self.assertIn(library, names)

    def test_folders_and_files_have_debian_modes_whatever_the_umask(self):
        for mode, _, _, _, _, name in self.entries:
            with self.subTest(name=name):
                if mode.startswith("d"):
                    self.assertEqual(mode, "drwxr-xr-x")
                elif name.startswith("./usr/bin/"):
                    self.assertEqual(mode, "-rwxr-xr-x")
                else:
                    self.assertEqual(mode, "-rw-r--r--")

    def test_changelog_and_appstream_name_the_packaged_version(self):
        version = self.field("Version")
        changelog = gzip.decompress(self.member("/usr/share/doc/sorvane/changelog.gz")).decode()
        self.assertTrue(changelog.startswith("sorvane (%s) " % version), changelog.splitlines()[0])
        metainfo = self.member("/usr/share/metainfo/dev.sorvane.app.metainfo.xml").decode()
        self.assertRegex(metainfo, r'<release version="%s" date="\d{4}-\d\d-\d\d"/>' % re.escape(version))
        # gzip -9n: no file name and no time in the header, so builds match.
        for path in ["/usr/share/doc/sorvane/changelog.gz"] + ["/usr/share/man/man1/%s.1.gz" % p for p in MAN_PAGES]:
            header = self.member(path)[:10]
            self.assertEqual((header[3] & 0x08, header[4:8]), (0, b"\0\0\0\0"), path)

    def test_lintian_finds_no_error(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed")
        checked = run(["lintian", "--tag-display-limit", "0", self.deb])
        errors = [line for line in checked.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], checked.stdout)


class MakeInstallAndUninstall(unittest.TestCase):
    """`make install`, a package built from the same tree, `make uninstall`."""

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="sorvane-uninstall-")
        self.dest = os.path.join(self.top, "dest")
        # The record of this install stays out of the build tree, whose own
        # record (of a real install) it must not meet.
        self.record = "INSTALL_RECORD=" + os.path.join(self.top, "record")
        # As on Debian: /usr/local/bin is there before any install, and
        # /usr/bin holds the package's copy of the program.
        os.makedirs(self.dest + PREFIX + "/bin")
        os.makedirs(self.dest + "/usr/bin")
        self.packaged = self.dest + "/usr/bin/sorvane"
        with open(self.packaged, "w") as f:
            f.write("the package's program")

    def tearDown(self):
        shutil.rmtree(self.top, ignore_errors=True)

    def tree(self):
        found = set()
        for folder, dirs, names in os.walk(self.dest):
            found |= {os.path.join(folder, n)[len(self.dest):] for n in names + dirs}
        return found

    def test_uninstall_removes_what_install_put_there_and_only_that(self):
        before = self.tree()
        # `-o build`: the tree is built; this is about installing it.
        done = make("-o", "build", "install", "DESTDIR=" + self.dest, self.record, preexec_fn=with_umask(0))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        installed = expected_files(PREFIX)
        self.assertTrue(installed <= self.tree())
        for folder, dirs, names in os.walk(self.dest + PREFIX):
            for name in dirs:
                self.assertEqual(os.stat(os.path.join(folder, name)).st_mode & 0o7777, 0o755, name)
            for name in names:
                mode = os.stat(os.path.join(folder, name)).st_mode & 0o7777
                self.assertIn(mode, (0o644, 0o755), name)

        # A package built since, from the same tree, and a file the user
        # removed by hand.
        build_package(os.path.join(self.top, "package"))
        gone = PREFIX + "/share/sorvane/schema/error.schema.json"
        os.unlink(self.dest + gone)

        done = make("uninstall", "DESTDIR=" + self.dest, self.record)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(self.tree(), before)
        with open(self.packaged) as f:
            self.assertEqual(f.read(), "the package's program")
        said = set(done.stdout.splitlines())
        self.assertIn("removed %s%s/bin/sorvane" % (self.dest, PREFIX), said)
        self.assertIn("removed %s%s/share/metainfo/" % (self.dest, PREFIX), said)
        self.assertNotIn("removed %s%s" % (self.dest, gone), said)
        self.assertNotIn("removed %s%s/bin/" % (self.dest, PREFIX), said)
        self.assertTrue(all(line.startswith("removed ") for line in said), done.stdout)

        again = make("uninstall", "DESTDIR=" + self.dest, self.record)
        self.assertNotEqual(again.returncode, 0)
        self.assertNotIn("removed", again.stdout)

    def install(self, dest):
        # `-o build`: the tree is built; this is about installing it.
        return make("-o", "build", "install", "DESTDIR=" + dest, self.record)

    def uninstall(self, dest, run_as=()):
        return run(list(run_as) + ["make", "--no-print-directory", "-C", SOURCE, "BUILD=" + os.path.abspath(BUILD),
                                   "uninstall", "DESTDIR=" + dest, self.record])

    def recorded(self, name):
        with open(os.path.join(self.top, "record", name)) as f:
            return f.read().splitlines()

    def test_a_record_naming_anything_but_the_install_removes_nothing(self):
        done = self.install(self.dest)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        outside = os.path.join(self.top, "outside")
        os.makedirs(outside + "/empty")
        for path in (outside + "/precious.txt", self.dest + "/etc/precious.txt",
                     self.dest + PREFIX + "-old/bin/sorvane"):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write("not installed by sorvane")
        installed = self.tree()
        record = os.path.join(self.top, "record")
        for kind, line in (
                ("files", outside + "/precious.txt"),                           # another folder
                ("files", self.dest + PREFIX + "/../../../outside/precious.txt"),  # climbs out
                ("files", self.dest + "/etc/precious.txt"),                     # in DESTDIR, not in PREFIX
                ("files", self.dest + PREFIX + "-old/bin/sorvane"),             # PREFIX as a mere string prefix
                ("folders", outside + "/empty"),
                ("folders", self.dest + PREFIX + "/share/../../../../outside/empty"),
        ):
            with self.subTest(kind=kind, line=line):
                with open(os.path.join(record, kind)) as f:
                    kept = f.read()
                with open(os.path.join(record, kind), "a") as f:
                    f.write(line + "\n")
                done = self.uninstall(self.dest)
                os.makedirs(record, exist_ok=True)
                with open(os.path.join(record, kind), "w") as f:
                    f.write(kept)
                self.assertNotEqual(done.returncode, 0, done.stdout)
                self.assertIn(line, done.stderr)
                self.assertNotIn("removed", done.stdout)
                self.assertEqual(self.tree(), installed)
                self.assertEqual(sorted(os.listdir(outside)), ["empty", "precious.txt"])

        # The record, as the install wrote it, still removes the install.
        done = self.uninstall(self.dest)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(self.tree(), {p for p in installed if p.startswith(("/etc", PREFIX + "-old"))}
                         | {"/usr", "/usr/bin", "/usr/bin/sorvane", "/usr/local", "/usr/local/bin"})

    def test_uninstall_goes_through_no_symbolic_link(self):
        # Each of these folders replaced by a link to a copy of itself
        # elsewhere: whatever the copy holds is the user's, never ours. And
        # an install goes through no link either, as its uninstall could not.
        done = self.install(self.dest)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        installed = self.tree()
        for i, folder in enumerate((self.dest,                                    # DESTDIR itself
                                    self.dest + "/usr",                           # a folder of PREFIX
                                    self.dest + PREFIX + "/bin",                  # there before the install
                                    self.dest + PREFIX + "/share/sorvane")):      # made by the install
            with self.subTest(folder=folder[len(self.top):]):
                elsewhere = os.path.join(self.top, "elsewhere-%d" % i)
                shutil.copytree(folder, elsewhere, symlinks=True)
                os.rename(folder, folder + ".aside")
                os.symlink(elsewhere, folder)
                copied = {os.path.join(d, n) for d, dirs, names in os.walk(elsewhere) for n in dirs + names}
                try:
                    done = self.uninstall(self.dest)
                finally:
                    os.unlink(folder)
                    os.rename(folder + ".aside", folder)
                self.assertNotEqual(done.returncode, 0, done.stdout)
                self.assertIn("nothing removed", done.stderr)
                self.assertEqual({os.path.join(d, n) for d, dirs, names in os.walk(elsewhere) for n in dirs + names},
                                 copied)
                self.assertEqual(self.tree(), installed)

        done = self.uninstall(self.dest)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(self.tree(), {"/usr", "/usr/bin", "/usr/bin/sorvane", "/usr/local", "/usr/local/bin"})

        link = os.path.join(self.top, "link")
        os.symlink(self.dest, link)
        done = self.install(link)
        self.assertNotEqual(done.returncode, 0, done.stdout)
        self.assertIn("symbolic link", done.stderr)
        self.assertFalse(os.path.exists(self.dest + PREFIX + "/bin/sorvane"))

    def test_what_could_not_be_removed_stays_recorded_and_fails_the_uninstall(self):
        # The folder of the programs is not the uninstaller's: a user's
        # uninstall of root's install, as far as those two files go.
        done = self.install(self.dest)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        before = {"/usr", "/usr/bin", "/usr/bin/sorvane", "/usr/local", "/usr/local/bin"}
        bin_folder = self.dest + PREFIX + "/bin"
        run_as = ()
        if os.geteuid() == 0:
            # Root removes anything: uninstall as nobody, who owns all of
            # this but the programs' folder.
            import pwd
            nobody = pwd.getpwnam("nobody")
            run_as = ("setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid, "--clear-groups")
            probe = run(list(run_as) + ["test", "-r", os.path.join(SOURCE, "Makefile"), "-a", "-x",
                                        os.path.join(SOURCE, "packaging", "install-record")]) \
                if shutil.which("setpriv") else None
            if probe is None or probe.returncode != 0:
                self.skipTest("no way to uninstall as another user here (setpriv, a source tree nobody can read)")
            for folder, dirs, names in os.walk(self.top):
                for name in [folder] + [os.path.join(folder, n) for n in dirs + names]:
                    os.lchown(name, nobody.pw_uid, nobody.pw_gid)
            os.chown(bin_folder, 0, 0)
            os.chmod(bin_folder, 0o755)
        else:
            os.chmod(bin_folder, 0o555)

        done = self.uninstall(self.dest, run_as)
        self.assertNotEqual(done.returncode, 0, done.stdout)
        self.assertIn("Permission denied", done.stderr)
        self.assertIn("could not be removed", done.stderr)
        programs = {"%s%s/bin/sorvane" % (self.dest, PREFIX), "%s%s/bin/sorvane-app" % (self.dest, PREFIX)}
        self.assertEqual(set(self.recorded("files")), programs)
        self.assertEqual(self.recorded("folders"), [])
        self.assertEqual(self.tree(), before | {p[len(self.dest):] for p in programs})
        self.assertIn("removed %s%s/share/metainfo/" % (self.dest, PREFIX), done.stdout.splitlines())

        # With the rights the install had, the rest goes, and the record too.
        if not run_as:
            os.chmod(bin_folder, 0o755)
        done = self.uninstall(self.dest)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(set(done.stdout.splitlines()), {"removed " + p for p in programs})
        self.assertEqual(self.tree(), before)
        self.assertFalse(os.path.exists(os.path.join(self.top, "record")))

    def test_a_record_of_another_install_yields_once_nothing_of_it_is_left(self):
        # The record holds another install; this one goes ahead, replacing
        # the record, only when nothing that record names is there any more.
        old = os.path.join(self.top, "old")
        for path in (old + PREFIX + "/bin/sorvane", self.dest + "/opt/bin/sorvane"):
            os.makedirs(os.path.dirname(path))
            with open(path, "w") as f:
                f.write("installed before")
        before = self.tree()

        for case, earlier, accepted in (
                ("its DESTDIR since deleted", None, True),
                ("its DESTDIR still there", (old, PREFIX, old + PREFIX + "/bin/sorvane"), False),
                # The real root never goes away: what matters is what it holds.
                ("the real root, its files gone", ("", "/opt/sorvane-gone", "/opt/sorvane-gone/bin/sorvane"), True),
                ("the real root, a file still there", ("", old + PREFIX, old + PREFIX + "/bin/sorvane"), False),
                ("this DESTDIR, another PREFIX still there",
                 (self.dest, "/opt", self.dest + "/opt/bin/sorvane"), False),
        ):
            with self.subTest(case=case):
                record = os.path.join(self.top, "record")
                shutil.rmtree(record, ignore_errors=True)
                if earlier is None:
                    gone = os.path.join(self.top, "gone")
                    done = self.install(gone)
                    self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                    shutil.rmtree(gone)
                else:
                    os.makedirs(record)
                    destination, prefix, file = earlier
                    for name, text in (("destination", destination), ("prefix", prefix), ("files", file + "\n"),
                                       ("folders", "")):
                        with open(os.path.join(record, name), "w") as f:
                            f.write(text)
                done = self.install(self.dest)
                if accepted:
                    self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                    self.assertIn("its record is replaced", done.stdout)
                    self.assertEqual(self.recorded("destination"), [self.dest])
                    done = self.uninstall(self.dest)
                    self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                else:
                    self.assertNotEqual(done.returncode, 0, done.stdout)
                    self.assertIn("uninstall it first", done.stderr)
                self.assertEqual(self.tree(), before)

    def test_the_web_ui_is_not_rebuilt_when_nothing_changed(self):
        # The tree was built before the tests ran: `ui` has nothing to do,
        # so neither has anything that embeds it.
        planned = make("-n", "ui")
        self.assertEqual(planned.returncode, 0, planned.stderr)
        self.assertNotIn("npm", planned.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
