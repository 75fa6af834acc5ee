"""The install rules as a packager uses them: `cmake --install` into a
staging folder gives exactly the expected tree; the program started from
there (a prefix it was not built for) finds its web-process module, reaches
the chat page and tells how it is updated; the Debian package made from the
same tree passes lintian."""

import json
import os
import pathlib
import shutil
import subprocess
import tempfile

from support.harness import SandboxTestCase
from support.processes import Program

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
# lintian's warnings that stay, each with its reason (docs/packaging.md).
KEPT_WARNINGS = set()
INVOKE = """return window.__SHELL_INTERNALS__.invoke(%s, {}).then(
  function (value) { return { ok: true, value: value === undefined ? null : value }; },
  function (error) { return { ok: false, value: error }; });"""
NOT_AN_APP_FOLDER = ("This copy of Tamblin does not update itself: it does not lie in a Tamblin app folder. "
                     "Updates for it come from wherever this copy was installed from.")
PACKAGED = ("This copy of Tamblin was installed by your system's package manager and does not update itself. "
            "Updates for it come with your other software updates, from the package manager "
            "(for example Software, or \"sudo apt update && sudo apt upgrade\" in a terminal).")


def run(argv, **options):
    return subprocess.run([str(a) for a in argv], capture_output=True, text=True, timeout=300, **options)


def tree(root):
    """Every path under root, folders with a trailing slash, links with their target."""
    listed = []
    for path in sorted(root.rglob("*")):
        name = str(path.relative_to(root))
        if path.is_symlink():
            listed.append(f"{name} -> {os.readlink(path)}")
        elif path.is_dir():
            listed.append(name + "/")
        else:
            listed.append(name)
    return listed


def expected_tree(identifier, packaged):
    languages = (pathlib.Path(os.environ["TAMBLIN_SOURCE"]) / "po" / "LINGUAS").read_text().split()
    files = [
        "usr/bin/tamblin -> ../libexec/tamblin/tamblin",
        "usr/libexec/tamblin/tamblin",
        "usr/libexec/tamblin/web-process/libtamblin_web_process.so",
        f"usr/share/applications/{identifier}.desktop",
        f"usr/share/icons/hicolor/scalable/apps/{identifier}.svg",
        "usr/share/man/man1/tamblin.1",
        f"usr/share/metainfo/{identifier}.metainfo.xml",
    ] + [f"usr/share/icons/hicolor/{s}x{s}/apps/{identifier}.png" for s in ICON_SIZES]
    files += [f"usr/share/locale/{language}/LC_MESSAGES/tamblin.mo" for language in languages]
    if packaged:
        files.append("usr/libexec/tamblin/installed-by-package")
    folders = set()
    for file in files:
        parts = file.split(" -> ")[0].split("/")[:-1]
        folders.update("/".join(parts[:i]) + "/" for i in range(1, len(parts) + 1))
    return sorted(files + list(folders))


class InstallTreeTest(SandboxTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.build = pathlib.Path(os.environ["TAMBLIN_RELEASE_BUILD"])
        cls.settings = dict(line.split("=", 1) for line in
                            (cls.build / "packaging" / "release.env").read_text().splitlines() if "=" in line)
        cls.identifier = cls.settings["identifier"]
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="tamblin-install-"))
        cls.addClassCleanup(shutil.rmtree, cls.scratch, True)

    def install(self, name, *components):
        destdir = self.scratch / name
        for component in [None, *components]:
            argv = ["cmake", "--install", self.build, "--prefix", "/usr"]
            if component:
                argv += ["--component", component]
            installed = run(argv, env=dict(os.environ, DESTDIR=str(destdir)))
            self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        return destdir

    def test_install_gives_exactly_the_expected_tree(self):
        for name, components, packaged in (("plain", (), False), ("packaged", ("package",), True)):
            with self.subTest(name):
                destdir = self.install("tree-" + name, *components)
                self.assertEqual(tree(destdir), expected_tree(self.identifier, packaged))
                private = destdir / "usr" / "libexec" / "tamblin"
                self.assertTrue(os.access(private / "tamblin", os.X_OK))
                if packaged:
                    self.assertEqual((private / "installed-by-package").read_text(), self.identifier + "\n")
                entry = destdir / "usr" / "share" / "applications" / f"{self.identifier}.desktop"
                validated = run(["desktop-file-validate", entry])
                self.assertEqual((validated.returncode, validated.stdout.strip()), (0, ""), validated.stdout)
                self.assertIn("MimeType=x-scheme-handler/tamblin;", entry.read_text().splitlines())
                metainfo = destdir / "usr" / "share" / "metainfo" / f"{self.identifier}.metainfo.xml"
                validated = run(["appstreamcli", "validate", "--no-net", metainfo])
                self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)

    def test_installed_program_runs_from_a_moved_prefix_and_tells_who_updates_it(self):
        for name, components, answer in (("plain", (), NOT_AN_APP_FOLDER),
                                         ("packaged", ("package",), PACKAGED)):
            with self.subTest(name):
                destdir = self.install("run-" + name, *components)
                standin = self.start_standin()
                # Started through the command's link, as a user would.
                shell = Program([destdir / "usr" / "bin" / "tamblin"], self.artifact(f"{name}.log"),
                                env=dict(os.environ, G_MESSAGES_DEBUG="tamblin"))
                self.addCleanup(shell.stop)
                chat = standin.wait_for_chat_load(timeout=30)
                self.assertIsNotNone(chat, "the installed program did not reach the chat page\n" + shell.log())
                self.assertEqual(os.readlink(f"/proc/{shell.pid}/exe"),
                                 str(destdir / "usr" / "libexec" / "tamblin" / "tamblin"))
                # Its web-process module was found beside it, not at a built-in path.
                self.assertIn("the engine's spare web process is ended", shell.log())
                checked = standin.run_script(chat["doc"], INVOKE % json.dumps("tamblin_check_update"))
                self.assertEqual(checked, {"ok": False, "value": answer})
                shell.stop()
                standin.stop()

    def test_debian_package_passes_lintian(self):
        staged = self.install("deb-staged", "package")
        built = run(["python3", pathlib.Path(os.environ["TAMBLIN_SOURCE"]) / "scripts" / "build_deb.py",
                     "--build", self.build, "--staged", staged, "--out", self.scratch / "deb"])
        self.assertEqual(built.returncode, 0, built.stderr)
        package = pathlib.Path(built.stdout.strip())
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        self.assertEqual(package.name, f"tamblin_{self.settings['version']}_{arch}.deb")

        fields = run(["dpkg-deb", "--field", package]).stdout
        self.assertIn("libwebkitgtk-6.0-4", fields)
        self.assertIn("Recommends: xdg-desktop-portal-gtk | xdg-desktop-portal-backend, "
                      "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-inter", fields)
        # No maintainer scripts: the triggers of the icon cache and desktop
        # database owners do that work.
        control = subprocess.run(["dpkg-deb", "--ctrl-tarfile", package], capture_output=True, check=True).stdout
        members = subprocess.run(["tar", "tf", "-"], input=control, capture_output=True, check=True).stdout.split()
        members = [m.decode() for m in members]
        self.assertEqual(sorted(m for m in members if m != "./"), ["./control", "./md5sums"])

        linted = run(["lintian", "--tag-display-limit", "0", package])
        tags = [line for line in linted.stdout.splitlines() if line[:2] in ("E:", "W:")]
        errors = [line for line in tags if line.startswith("E:")]
        self.assertEqual(errors, [], linted.stdout)
        unexplained = [line for line in tags if line.split()[2] not in KEPT_WARNINGS]
        self.assertEqual(unexplained, [], linted.stdout)
