"""Tamblin from its signed apt repository, as a Debian 12 user gets it: in a
clean root made with debootstrap (an overlay over the cached one, see
clean_root.sh), the repository served by the HTTPS stand-in, the user's two
files (the deb822 source and the keyring) added, `apt-get install tamblin`,
the program started; a newer version published and `apt-get upgrade`d, and it
runs; a tampered repository refused; `apt-get purge` leaves nothing behind.

Runs inside the sandbox (no network but the stand-in) through apt_test.sh,
which downloaded what the packages depend on beforehand. The installed
program runs in the root (chroot) on its libraries, on the sandbox's display,
session bus and stand-in."""

import gzip
import hashlib
import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

from support.harness import SandboxTestCase
from support.processes import Program

APT_PATH = "/apt"
PACKAGE_FILES = ("usr/libexec/tamblin/tamblin", "usr/libexec/tamblin/web-process/libtamblin_web_process.so")
INVOKE = """return window.__SHELL_INTERNALS__.invoke(%s, {}).then(
  function (value) { return { ok: true, value: value === undefined ? null : value }; },
  function (error) { return { ok: false, value: error }; });"""
PACKAGED = ("This copy of Tamblin was installed by your system's package manager and does not update itself. "
            "Updates for it come with your other software updates, from the package manager "
            "(for example Software, or \"sudo apt update && sudo apt upgrade\" in a terminal).")
# What apt and dpkg keep for themselves, and what the mounts bring: not the
# package's files.
VOLATILE = ("proc", "dev", "sys", "run", "tmp", "var/tmp", "var/log", "var/cache/apt", "var/lib/apt",
            "var/cache/debconf", "var/cache/ldconfig", "var/lib/dpkg/triggers", "var/backups",
            "var/lib/dpkg/status", "var/lib/dpkg/status-old", "var/lib/dpkg/available",
            "var/lib/dpkg/lock", "var/lib/dpkg/lock-frontend", "var/cache/man")


def run(argv, **options):
    return subprocess.run([str(a) for a in argv], capture_output=True, text=True, timeout=1200, **options)


def check(argv, **options):
    done = run(argv, **options)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, argv))} failed:\n{done.stdout}\n{done.stderr}")
    return done.stdout


class CleanRoot:
    """An overlay over the cached clean root, with what apt and a program
    need mounted in (this sandbox's private mounts: gone when it ends)."""

    def __init__(self, lower, archives, scratch):
        self.path = scratch / "root"
        for name in ("upper", "work", "root"):
            (scratch / name).mkdir(parents=True)
        check(["mount", "-t", "overlay", "overlay", "-o",
               f"lowerdir={lower},upperdir={scratch / 'upper'},workdir={scratch / 'work'}", self.path])
        check(["mount", "-t", "proc", "proc", self.path / "proc"])
        for system in ("dev", "sys"):
            check(["mount", "--rbind", f"/{system}", self.path / system])
        check(["mount", "--bind", archives, self.path / "var/cache/apt/archives"])
        # The sandbox's names (the service domain is the stand-in) and its CA.
        for shared in ("/etc/hosts", "/etc/ssl/certs/ca-certificates.crt"):
            inside = self.path / shared.lstrip("/")
            inside.parent.mkdir(parents=True, exist_ok=True)
            inside.touch()
            check(["mount", "--bind", shared, inside])
        # The display's socket, and the sandbox's folder (session bus, XDG folders) at the same path.
        for shared in ("/tmp/.X11-unix", os.environ["TAMBLIN_TEST_TMP"]):
            inside = self.path / shared.lstrip("/")
            inside.mkdir(parents=True, exist_ok=True)
            check(["mount", "--bind", shared, inside])

    def close(self):
        run(["umount", "--recursive", "--lazy", self.path])

    def command(self, *argv):
        return ["chroot", self.path, *argv]

    def run(self, *argv):
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8", "DEBIAN_FRONTEND": "noninteractive"}
        return run(self.command(*argv), env=env)

    def apt(self, *argv):
        # Only the stand-in answers here: anything apt would fetch from the
        # mirror fails at once instead of waiting out its time limits.
        return self.run("apt-get", "-q", "-y", "-o", "Acquire::Retries=0", "-o", "Acquire::http::Timeout=5",
                        "-o", "Acquire::https::Timeout=30", *argv)

    def installed_version(self):
        done = self.run("dpkg-query", "-W", "-f=${db:Status-Abbrev}${Version}", "tamblin")
        return done.stdout.strip().removeprefix("ii ") if done.stdout.startswith("ii ") else None

    def snapshot(self):
        """Every path outside VOLATILE with its kind and content."""
        found = {}
        for folder, folders, files in os.walk(self.path):
            relative = os.path.relpath(folder, self.path)
            relative = "" if relative == "." else relative + "/"
            folders[:] = [f for f in folders if relative + f not in VOLATILE]
            for name in folders + files:
                path = relative + name
                if path in VOLATILE:
                    continue
                full = os.path.join(folder, name)
                if os.path.islink(full):
                    found[path] = "link " + os.readlink(full)
                elif os.path.isdir(full):
                    found[path] = "folder"
                else:
                    with open(full, "rb") as file:
                        found[path] = hashlib.sha256(file.read()).hexdigest()
        return found


class AptRepositoryTest(SandboxTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.source = pathlib.Path(os.environ["TAMBLIN_SOURCE"])
        cls.debs = pathlib.Path(os.environ["TAMBLIN_DEBS"])
        build = pathlib.Path(os.environ["TAMBLIN_RELEASE_BUILD"])
        settings = dict(line.split("=", 1) for line in
                        (build / "packaging" / "release.env").read_text().splitlines() if "=" in line)
        cls.identifier = settings["identifier"]
        cls.newer_version = settings["version"]
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="tamblin-apt-"))
        cls.addClassCleanup(shutil.rmtree, cls.scratch, True)

        # The publisher's signing key, in a GnuPG home of its own.
        cls.gnupg = cls.scratch / "gnupg"
        cls.gnupg.mkdir(mode=0o700)
        cls.gpg_env = dict(os.environ, GNUPGHOME=str(cls.gnupg))
        check(["gpg", "--batch", "--passphrase", "", "--quick-gen-key",
               f"Tamblin test archive <archive@{cls.domain}>", "ed25519", "sign", "never"], env=cls.gpg_env)
        cls.addClassCleanup(run, ["gpgconf", "--kill", "all"], env=cls.gpg_env)
        listed = check(["gpg", "--batch", "--with-colons", "--list-secret-keys"], env=cls.gpg_env)
        cls.key = next(line.split(":")[9] for line in listed.splitlines() if line.startswith("fpr:"))
        cls.repository = cls.scratch / "repository"

        cls.root = CleanRoot(os.environ["TAMBLIN_CLEAN_ROOT"], os.environ["TAMBLIN_APT_ARCHIVES"],
                             cls.scratch / "layer")
        cls.addClassCleanup(cls.root.close)

    # The publisher's side

    def deb(self, version):
        (found,) = self.debs.glob(f"tamblin_{version}_*.deb")
        return found

    def publish(self, version):
        """Adds the package to the repository with the real tool, and serves
        the repository's files from the stand-in."""
        check([self.source / "scripts" / "apt_repo.sh", self.repository, f"https://{self.domain}{APT_PATH}",
               self.deb(version)], env=dict(self.gpg_env, TAMBLIN_APT_KEY=self.key))
        self.serve()

    def serve(self):
        self.standin.downloads.clear()
        for path in self.repository.rglob("*"):
            if path.is_file():
                self.standin.downloads[f"{APT_PATH}/{path.relative_to(self.repository)}"] = path.read_bytes()

    # The user's side

    def add_source(self):
        """The two files the README tells a user to add."""
        root = self.root.path
        shutil.copyfile(self.repository / "tamblin.sources", root / "etc/apt/sources.list.d/tamblin.sources")
        shutil.copyfile(self.repository / "tamblin-archive-keyring.gpg",
                        root / "usr/share/keyrings/tamblin-archive-keyring.gpg")

    def apt_update(self):
        """`apt-get update` of Tamblin's source alone (the sandbox has no way
        to the Debian mirror; its lists came with the clean root)."""
        return self.root.apt("update", "-o", "Dir::Etc::SourceList=sources.list.d/tamblin.sources",
                             "-o", "Dir::Etc::SourceParts=-", "-o", "APT::Get::List-Cleanup=0")

    def forget_lists(self):
        """As on a machine that never saw the repository."""
        for path in (self.root.path / "var/lib/apt/lists").glob(f"{self.domain}_*"):
            path.unlink()

    def start_installed(self, label):
        """The installed program, from the user's command, on the root's own libraries."""
        home = pathlib.Path(os.environ["TAMBLIN_TEST_TMP"]) / f"home-{label}"
        home.mkdir(exist_ok=True)
        started = time.time()
        shell = Program(self.root.command("/usr/bin/tamblin"), self.artifact(f"{label}.log"),
                        env=dict(os.environ, HOME=str(home), G_MESSAGES_DEBUG="tamblin"))
        self.addCleanup(shell.stop)
        chat = self.standin.wait_for_chat_load(started, 60)
        self.assertIsNotNone(chat, f"the installed program ({label}) did not reach the chat page\n" + shell.log())
        self.assertEqual(os.readlink(f"/proc/{shell.pid}/exe"),
                         str(self.root.path / "usr/libexec/tamblin/tamblin"))
        self.assertIn("the engine's spare web process is ended", shell.log())
        checked = self.standin.run_script(chat["doc"], INVOKE % json.dumps("tamblin_check_update"))
        self.assertEqual(checked, {"ok": False, "value": PACKAGED})
        return shell

    def assertInstalledFilesAre(self, version):
        """The package's files in the root are exactly those of that version's package."""
        unpacked = self.scratch / f"unpacked-{version}"
        if not unpacked.exists():
            check(["dpkg-deb", "-x", self.deb(version), unpacked])
        for name in PACKAGE_FILES:
            self.assertEqual((self.root.path / name).read_bytes(), (unpacked / name).read_bytes(), name)

    def desktop_caches(self):
        """What the desktop database and the icon cache say of Tamblin, where
        the root has them (the triggers of their owners keep them)."""
        said = {}
        mime = self.root.path / "usr/share/applications/mimeinfo.cache"
        if mime.exists():
            said["desktop database"] = f"{self.identifier}.desktop" in mime.read_text()
        icons = self.root.path / "usr/share/icons/hicolor/icon-theme.cache"
        if icons.exists():
            said["icon cache"] = self.identifier.encode() in icons.read_bytes()
        return said

    # The test

    def test_install_upgrade_tamper_and_purge(self):
        self.standin = self.start_standin()
        root = self.root
        self.assertIsNone(root.installed_version())

        # Installed from the repository, as the README says.
        self.publish("1.0.0")
        self.add_source()
        updated = self.apt_update()
        self.assertEqual(updated.returncode, 0, updated.stdout + updated.stderr)
        installed = root.apt("install", "tamblin")
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        self.assertEqual(root.installed_version(), "1.0.0")
        self.assertInstalledFilesAre("1.0.0")
        self.assertTrue(all(self.desktop_caches().values()), self.desktop_caches())
        # The package brings the desktop database's owner: tamblin:// links are registered.
        self.assertTrue(self.desktop_caches().get("desktop database"), self.desktop_caches())
        older = self.start_installed("older")
        older.stop()

        # A newer version published: apt-get upgrade brings it, and it runs.
        self.publish(self.newer_version)
        updated = self.apt_update()
        self.assertEqual(updated.returncode, 0, updated.stdout + updated.stderr)
        upgraded = root.apt("upgrade")
        self.assertEqual(upgraded.returncode, 0, upgraded.stdout + upgraded.stderr)
        self.assertEqual(root.installed_version(), self.newer_version)
        self.assertInstalledFilesAre(self.newer_version)
        self.start_installed("newer").stop()

        # A file of the repository changed by someone without the key: apt refuses it.
        self.check_tampering()
        self.assertEqual(root.installed_version(), self.newer_version)
        self.assertInstalledFilesAre(self.newer_version)

        # Purged: nothing of the package remains. The first purge leaves the
        # root as it was with the dependencies alone; installing and purging
        # again must come back to exactly that.
        package_paths = root.run("dpkg-query", "-L", "tamblin").stdout.split()
        purged = root.apt("purge", "tamblin")
        self.assertEqual(purged.returncode, 0, purged.stdout + purged.stderr)
        self.assertIsNone(root.installed_version())
        self.assertEqual(self.left_over(package_paths), [])
        self.assertFalse(any(self.desktop_caches().values()), self.desktop_caches())
        without = root.snapshot()
        reinstalled = root.apt("install", "tamblin")
        self.assertEqual(reinstalled.returncode, 0, reinstalled.stdout + reinstalled.stderr)
        self.assertNotEqual(root.snapshot(), without)
        purged = root.apt("purge", "tamblin")
        self.assertEqual(purged.returncode, 0, purged.stdout + purged.stderr)
        after = root.snapshot()
        differences = sorted(set(without.items()) ^ set(after.items()))
        self.assertEqual(differences, [])

    def left_over(self, package_paths):
        """The package's paths still in the root, less the folders other packages own."""
        present = [p for p in package_paths if p != "/." and os.path.lexists(self.root.path / p.lstrip("/"))]
        shared = set()
        if present:
            owners = self.root.run("dpkg-query", "-S", *present).stdout
            shared = {line.split(": ", 1)[1] for line in owners.splitlines() if ": " in line}
        return [p for p in present if p not in shared or not (self.root.path / p.lstrip("/")).is_dir()]

    def check_tampering(self):
        newer = self.deb(self.newer_version).name

        def change_signed_text(files):
            path = files / "dists/stable/InRelease"
            path.write_bytes(path.read_bytes().replace(b"Label: Tamblin", b"Label: Tamblyn"))

        def offer_another_version(files):
            index = files / "dists/stable/main/binary-amd64"
            packages = (index / "Packages").read_bytes()
            packages = packages.replace(f"Version: {self.newer_version}\n".encode(), b"Version: 9.9.9\n")
            (index / "Packages").write_bytes(packages)
            (index / "Packages.gz").write_bytes(gzip.compress(packages, mtime=0))

        def swap_the_package(files):
            shutil.copyfile(self.deb("1.0.0"), files / "pool/main/t/tamblin" / newer)

        cases = (
            ("the signed release file", change_signed_text, "update", ("BADSIG", "signatures were invalid")),
            ("the package index", offer_another_version, "update", ("Hash Sum mismatch", "unexpected size")),
            ("the package", swap_the_package, "reinstall", ("Hash Sum mismatch", "unexpected size")),
        )
        original = self.scratch / "repository-original"
        shutil.copytree(self.repository, original)
        for name, tamper, step, refusals in cases:
            with self.subTest(tampered=name):
                tamper(self.repository)
                self.serve()
                if step == "update":
                    self.forget_lists()
                    refused = self.apt_update()
                else:
                    fresh = self.root.path / "tmp/fresh-archives"
                    (fresh / "partial").mkdir(parents=True, exist_ok=True)
                    refused = self.root.apt("install", "--reinstall", "-o", "Dir::Cache::Archives=/tmp/fresh-archives",
                                            "tamblin")
                    shutil.rmtree(fresh)
                said = refused.stdout + refused.stderr
                self.assertNotEqual(refused.returncode, 0, said)
                self.assertTrue(any(refusal in said for refusal in refusals), said)
                self.assertNotIn("9.9.9", self.root.run("apt-cache", "madison", "tamblin").stdout)
                # The honest repository again.
                shutil.rmtree(self.repository)
                shutil.copytree(original, self.repository)
                self.serve()
                self.forget_lists()
                updated = self.apt_update()
                self.assertEqual(updated.returncode, 0, updated.stdout + updated.stderr)
