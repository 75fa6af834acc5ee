"""The Linux release as a user gets it: the app folder and its archive, made
from the built program by the release assembler, checked with the
distribution's validators and the updater's own manifest rules, then
unpacked into a scratch home, added to and taken out of the menu, and
started from there."""

import base64
import json
import os
import pathlib
import re
import shutil
import struct
import subprocess
import tarfile
import tempfile
import time

from support.harness import SandboxTestCase
from support.processes import Program
from support.waiting import wait_until
from support.x11 import find_window

URL_PREFIX = "https://downloads.example/tamblin/"
PASSWORD = "release password"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def run(argv, **options):
    return subprocess.run([str(a) for a in argv], capture_output=True, text=True, timeout=120, **options)


def desktop_values(path):
    """The [Desktop Entry] group's keys and values."""
    values = {}
    for line in pathlib.Path(path).read_text(encoding="utf-8").splitlines():
        key, sep, value = line.partition("=")
        if sep and not line.startswith("#"):
            values[key] = value
    return values


def exec_arguments(value):
    """An Exec value's arguments as the desktop entry rules read them: the
    string escapes first, then double quotes with their backslash escapes."""
    unescaped = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m[1], m[1]), value)
    arguments, current, quoted, i = [], None, False, 0
    while i < len(unescaped):
        c = unescaped[i]
        if quoted and c == "\\" and i + 1 < len(unescaped) and unescaped[i + 1] in '"`$\\':
            current += unescaped[i + 1]
            i += 1
        elif c == '"':
            quoted = not quoted
            current = current or ""
        elif c == " " and not quoted:
            if current is not None:
                arguments.append(current)
            current = None
        else:
            current = (current or "") + c
        i += 1
    if current is not None:
        arguments.append(current)
    return [a.replace("%%", "%") for a in arguments]


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", header[16:24])


def window_property(window, name):
    return run(["xprop", "-id", window, name]).stdout


class ReleaseTest(SandboxTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="tamblin-release-"))
        cls.addClassCleanup(shutil.rmtree, cls.scratch, True)
        build = os.environ["TAMBLIN_RELEASE_BUILD"]
        cls.settings = dict(line.split("=", 1) for line in
                            (pathlib.Path(build) / "packaging" / "release.env").read_text().splitlines() if "=" in line)
        cls.identifier = cls.settings["identifier"]

        keys = cls.scratch / "keys"
        keys.mkdir()
        made = run(["minisign", "-G", "-p", keys / "release.pub", "-s", keys / "release.key"],
                   input=f"{PASSWORD}\n{PASSWORD}\n")
        assert made.returncode == 0, made.stderr
        cls.public_key = keys / "release.pub"

        cls.dist = cls.scratch / "dist"
        env = dict(os.environ, TAMBLIN_MINISIGN_KEY=str(keys / "release.key"), TAMBLIN_MINISIGN_PASSWORD=PASSWORD)
        assembled = run(["python3", pathlib.Path(os.environ["TAMBLIN_SOURCE"]) / "scripts" / "assemble_release.py",
                         "--build", build, "--binary", os.environ["TAMBLIN_BIN"], "--out", cls.dist,
                         "--url-prefix", URL_PREFIX, "--notes", "Faster start."], env=env)
        assert assembled.returncode == 0, assembled.stderr
        cls.folder = cls.dist / "Tamblin"
        version, target, arch = (cls.settings[k] for k in ("version", "update_target", "update_arch"))
        cls.archive = cls.dist / f"tamblin-{version}-{target}-{arch}.tar.gz"

    # The folder

    def test_app_folder_holds_the_program_marker_entry_metadata_and_icons(self):
        folder, identifier = self.folder, self.identifier
        self.assertTrue(os.access(folder / "tamblin", os.X_OK))
        sections = run(["readelf", "-S", folder / "tamblin"]).stdout
        self.assertNotIn(".symtab", sections, "the program is not stripped")
        self.assertEqual((folder / ".tamblin-app").read_text().splitlines(), [identifier, self.settings["version"]])
        for script in ("add-to-menu.sh", "remove-from-menu.sh"):
            self.assertTrue(os.access(folder / script, os.X_OK), script)
        self.assertIn("README", os.listdir(folder))

        entry = folder / f"{identifier}.desktop"
        validated = run(["desktop-file-validate", entry])
        self.assertEqual((validated.returncode, validated.stdout.strip()), (0, ""), validated.stdout)
        values = desktop_values(entry)
        self.assertEqual(values["Icon"], identifier)
        self.assertEqual(exec_arguments(values["Exec"]), ["tamblin", "%u"])
        # Links into the app open in it.
        self.assertEqual(values["MimeType"], "x-scheme-handler/tamblin;")

        metainfo = folder / f"{identifier}.metainfo.xml"
        validated = run(["appstreamcli", "validate", "--no-net", metainfo])
        self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)
        text = metainfo.read_text()
        self.assertIn(f"<developer_name>{self.settings['maker']}</developer_name>", text)
        self.assertRegex(text, rf'<release version="{re.escape(self.settings["version"])}" date="\d{{4}}-\d\d-\d\d"/>')
        self.assertIn(f'<launchable type="desktop-id">{identifier}.desktop</launchable>', text)

        icons = folder / "icons" / "hicolor"
        self.assertTrue((icons / "scalable" / "apps" / f"{identifier}.svg").is_file())
        for size in ICON_SIZES:
            self.assertEqual(png_size(icons / f"{size}x{size}" / "apps" / f"{identifier}.png"), (size, size))

    def test_archive_holds_exactly_the_folder_under_one_top_folder(self):
        with tarfile.open(self.archive) as archive:
            members = {m.name: m for m in archive.getmembers()}
        self.assertEqual({name.split("/")[0] for name in members}, {"Tamblin"})
        on_disk = {str(p.relative_to(self.dist)) for p in [self.folder, *self.folder.rglob("*")]}
        self.assertEqual(set(members), on_disk)
        self.assertEqual(members["Tamblin/tamblin"].mode, 0o755)
        self.assertEqual(members["Tamblin/.tamblin-app"].mode, 0o644)

    def test_signed_manifest_reads_back_through_the_updaters_own_rules(self):
        manifest = json.loads((self.dist / "latest.json").read_text())
        self.assertEqual(manifest["version"], self.settings["version"])
        self.assertEqual(manifest["notes"], "Faster start.")
        self.assertRegex(manifest["pub_date"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        verified = run(["minisign", "-V", "-p", self.public_key, "-m", self.archive])
        self.assertEqual(verified.returncode, 0, verified.stderr)

        key = base64.b64encode(self.public_key.read_bytes()).decode()
        check = os.environ["TAMBLIN_MANIFEST_CHECK"]
        read = run([check, self.dist / "latest.json", self.archive, key])
        self.assertEqual(read.returncode, 0, read.stdout)
        self.assertEqual(read.stdout.split(), [self.settings["version"], URL_PREFIX + self.archive.name])

        tampered = self.scratch / "tampered.tar.gz"
        tampered.write_bytes(self.archive.read_bytes() + b"\0")
        refused = run([check, self.dist / "latest.json", tampered, key])
        self.assertEqual(refused.returncode, 1)
        self.assertIn("signature", refused.stdout.lower())

    # Installed by a user

    def unpack_into_home(self, home, place):
        target = home / place
        target.mkdir(parents=True)
        unpacked = run(["tar", "xzf", self.archive, "-C", target])
        self.assertEqual(unpacked.returncode, 0, unpacked.stderr)
        return target / "Tamblin"

    def test_menu_entry_is_added_for_the_user_and_removed_again(self):
        home = self.scratch / "menu-home"
        # Quoting is the hard part: a folder name with a space, a quote, a
        # dollar sign and a percent sign.
        folder = self.unpack_into_home(home, 'My "Apps" $HOME 100%')
        env = {"HOME": str(home), "PATH": os.environ["PATH"]}
        data = home / ".local" / "share"
        entry = data / "applications" / f"{self.identifier}.desktop"
        icons = [data / "icons" / "hicolor" / f"{s}x{s}" / "apps" / f"{self.identifier}.png" for s in ICON_SIZES]
        icons.append(data / "icons" / "hicolor" / "scalable" / "apps" / f"{self.identifier}.svg")

        added = run([folder / "add-to-menu.sh"], env=env)
        self.assertEqual(added.returncode, 0, added.stderr)
        self.assertTrue(entry.is_file())
        validated = run(["desktop-file-validate", entry])
        self.assertEqual((validated.returncode, validated.stdout.strip()), (0, ""), validated.stdout)
        values = desktop_values(entry)
        self.assertEqual(exec_arguments(values["Exec"]), [str(folder.resolve() / "tamblin"), "%u"])
        self.assertEqual(values["MimeType"], "x-scheme-handler/tamblin;")
        self.assertEqual(values["Icon"], self.identifier)
        for icon in icons:
            self.assertTrue(icon.is_file(), icon)
        written = sorted(str(p.relative_to(home)) for p in home.rglob("*") if p.is_file() and folder not in p.parents)
        # The entry, its icons and the folder's desktop database, which registers its links.
        self.assertEqual(len(written), len(icons) + 2, written)
        self.assertIn(f"x-scheme-handler/tamblin={self.identifier}.desktop",
                      (data / "applications" / "mimeinfo.cache").read_text())

        # Another copy's entry is not taken away.
        other = self.unpack_into_home(home, "other")
        refused = run([other / "remove-from-menu.sh"], env=env)
        self.assertNotEqual(refused.returncode, 0)
        self.assertTrue(entry.is_file())

        removed = run([folder / "remove-from-menu.sh"], env=env)
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertFalse(entry.exists())
        for icon in icons:
            self.assertFalse(icon.exists(), icon)

    def test_links_open_in_the_copy_added_to_the_menu(self):
        # As the README says: unpacked, added to the menu; then a tamblin://
        # link opened the ways desktops open links.
        home = self.scratch / "links-home"
        folder = self.unpack_into_home(home, "Applications")
        base = {"HOME": str(home), "PATH": os.environ["PATH"], "DISPLAY": os.environ["DISPLAY"],
                "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
                "XDG_DATA_HOME": str(home / ".local/share"), "XDG_CONFIG_HOME": str(home / ".config"),
                "XDG_DATA_DIRS": "/usr/local/share:/usr/share"}
        added = run([folder / "add-to-menu.sh"], env=base)
        self.assertEqual(added.returncode, 0, added.stderr)
        standin = self.start_standin()
        ways = [
            ("gio open", ["gio", "open"], {}),
            ("xdg-open on GNOME", ["xdg-open"], {"XDG_CURRENT_DESKTOP": "GNOME"}),
            ("xdg-open, generic", ["xdg-open"], {}),
            ("xdg-open, another desktop", ["xdg-open"], {"XDG_CURRENT_DESKTOP": "Unknown"}),
        ]
        for name, command, extra in ways:
            with self.subTest(name):
                started = time.time()
                query = "from=" + name.replace(" ", "-").replace(",", "")
                opened = subprocess.Popen([*command, "tamblin://chat?" + query], env=dict(base, **extra),
                                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                          start_new_session=True)
                seen = standin.wait_for_request(lambda r: r.path == "/chat" and r.raw_query == query, 30)
                said = self.end_session(opened)
                self.assertIsNotNone(seen, f"{name} did not open the link: {said}")

    @staticmethod
    def end_session(process):
        """Ends the opener and what it started (the program, in the opener's
        own session), and answers what the opener printed."""
        subprocess.run(["pkill", "-TERM", "-s", str(process.pid)], capture_output=True)
        try:
            out, _ = process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            subprocess.run(["pkill", "-KILL", "-s", str(process.pid)], capture_output=True)
            out, _ = process.communicate()
        # Gone, and with it its name on the bus, before the next start.
        wait_until(lambda: subprocess.run(["pgrep", "-s", str(process.pid)], capture_output=True).returncode != 0, 10)
        return out or ""

    def test_unpacked_copy_starts_reaches_the_chat_and_matches_its_menu_entry(self):
        home = self.scratch / "start-home"
        folder = self.unpack_into_home(home, "Applications")
        standin = self.start_standin()
        env = dict(os.environ, HOME=str(home), G_MESSAGES_DEBUG="tamblin")
        started = time.time()
        shell = Program([folder / "tamblin"], self.artifact("shell.log"), env=env)
        self.addCleanup(shell.stop)
        chat = standin.wait_for_chat_load(started, 30)
        self.assertIsNotNone(chat, "the unpacked program did not reach the chat page\n" + shell.log())
        # Its web process module came along and was found.
        self.assertIn("the engine's spare web process is ended", shell.log())

        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=10)
        self.assertIsNotNone(window)
        values = desktop_values(folder / f"{self.identifier}.desktop")
        wm_class = re.findall(r'"([^"]*)"', window_property(window, "WM_CLASS"))
        self.assertEqual(wm_class[-1], values["StartupWMClass"])
        application_id = re.findall(r'"([^"]*)"', window_property(window, "_GTK_APPLICATION_ID"))
        self.assertEqual(application_id, [self.identifier])
        self.assertEqual(values["Icon"], self.identifier)
