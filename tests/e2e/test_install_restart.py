"""An update from end to end, as a user gets it: an app folder holding an
older release, a newer one signed and published on the stand-in, the chat
page's own update flow installing it, "Restart now", and the new release
running from the same place.

The older release is the same program built with a lower version and the
test's release key (tamblin_old_release); the newer one is the real binary,
packed as a release archive whose single top folder is Tamblin/."""

import base64
import json
import os
import pathlib
import shutil
import subprocess
import tarfile
import tempfile
import time

from support.app_folder import MARKER, make_app_folder
from support.harness import SandboxTestCase
from support.processes import Program
from support.waiting import wait_until
from test_updates import DESCRIBE_TOASTS, update_probe

ARCHIVE_PATH = "/downloads/tamblin-linux-x86_64.tar.gz"
PRESS_RESTART = ('var go = document.querySelector("#tamblin-update-toast .sud-go");'
                 'go.click(); return true;')


def minisign(*args):
    subprocess.run([os.environ["TAMBLIN_MINISIGN"], *args], check=True, capture_output=True)


class InstallAndRestartTest(SandboxTestCase):
    def setUp(self):
        self.old_binary = self.binary("TAMBLIN_OLD_BIN")
        self.new_binary = self.binary("TAMBLIN_BIN")
        self.version = os.environ["TAMBLIN_VERSION"]
        self.app_id = os.environ["TAMBLIN_APP_ID"]
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="install-restart-"))
        self.addCleanup(shutil.rmtree, self.work, True)

    def publish_release(self, standin):
        """The real binary as a signed release on the stand-in; answers the
        archive's bytes and the test key's public half (Base64)."""
        make_app_folder(self.work / "release" / "Tamblin", self.new_binary, version=self.version)
        archive = self.work / "tamblin.tar.gz"
        with tarfile.open(archive, "w:gz") as tar:
            tar.add(self.work / "release" / "Tamblin", arcname="Tamblin")
        key, pub, sig = (self.work / name for name in ("release.key", "release.pub", "archive.minisig"))
        minisign("-G", "-W", "-p", str(pub), "-s", str(key))
        minisign("-S", "-s", str(key), "-m", str(archive), "-x", str(sig))
        data = archive.read_bytes()
        standin.downloads[ARCHIVE_PATH] = data
        standin.manifest = (200, {
            "version": self.version, "notes": "the newer release", "pub_date": "2026-12-01T10:00:00Z",
            "platforms": {"linux-x86_64-app": {
                "url": f"https://{self.domain}{ARCHIVE_PATH}",
                "signature": base64.b64encode(sig.read_bytes()).decode()}}})
        return data, base64.b64encode(pub.read_bytes()).decode()

    def answers(self, standin, doc, command):
        return [r["extra"]["answer"] for r in standin.reports()
                if r.get("doc") == doc and r.get("label") == "answer" and r["extra"]["cmd"] == command]

    def wait_for_chat(self, standin, after, program):
        report = standin.wait_for_chat_load(after, 30)
        self.assertIsNotNone(report, "the chat page did not load\n" + program.log())
        return report

    def test_the_page_flow_installs_the_newer_release_and_restart_runs_it(self):
        standin = self.start_standin()
        standin.chat_options = {"head_extra": update_probe({})}
        _, pubkey = self.publish_release(standin)
        applications = self.work / "home" / "Applications"
        app = applications / "Tamblin"
        make_app_folder(app, self.old_binary)

        env = dict(os.environ, TAMBLIN_TEST_RELEASE_PUBKEY=pubkey)
        older = Program([app / "tamblin"], self.artifact("older.log"), env=env)
        self.addCleanup(older.stop)
        chat = self.wait_for_chat(standin, 0, older)

        # The older release finds the newer one, installs it and offers a restart.
        self.assertTrue(wait_until(lambda: standin.run_script(chat["doc"], DESCRIBE_TOASTS)["count"] == 1, 60),
                        f"answers: {self.answers(standin, chat['doc'], 'tamblin_install_update')}\n" + older.log())
        self.assertEqual(self.answers(standin, chat["doc"], "tamblin_check_update")[0],
                         {"ok": True, "value": self.version})
        self.assertEqual(self.answers(standin, chat["doc"], "tamblin_install_update")[0], {"ok": True, "value": True})
        self.assertEqual((app / "tamblin").read_bytes(), pathlib.Path(self.new_binary).read_bytes())
        self.assertEqual((app / MARKER).read_text(), f"{self.app_id}\n{self.version}\n")
        self.assertEqual(sorted(p.name for p in applications.iterdir()), ["Tamblin"])  # no working folder left

        # "Restart now": the program at the installed path starts, now the newer release.
        restarted_at = time.time()
        standin.run_script(chat["doc"], PRESS_RESTART, wait=False)
        pid = self.assertRestarted(older)
        self.assertEqual(os.readlink(f"/proc/{pid}/exe"), str(app / "tamblin"))
        newer_chat = self.wait_for_chat(standin, restarted_at, older)
        # It knows itself as the published version: nothing newer to offer.
        self.assertTrue(wait_until(lambda: self.answers(standin, newer_chat["doc"], "tamblin_check_update"), 20))
        self.assertEqual(self.answers(standin, newer_chat["doc"], "tamblin_check_update")[0],
                         {"ok": True, "value": None})


# What the administrator step says about a file it could not use, whatever
# that file is.
UNREADABLE_SIGNATURE = ("The administrator step could not read the update signature it was given: it must be a "
                        "regular file of the user who asked for the update, at most 16 KiB.")
ATTACKER_UID = 4242


class AdministratorStepTest(SandboxTestCase):
    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="administrator-step-"))
        self.addCleanup(shutil.rmtree, self.work, True)

    def test_a_second_user_handing_it_a_root_only_file_learns_nothing_of_it(self):
        """Another user who passes the prompt runs the installed program's
        administrator step as root (pkexec names them in PKEXEC_UID) on paths of
        their choosing, a root-only file as the signature, and reads its answer."""
        app = self.work / "opt" / "Tamblin"
        make_app_folder(app, self.binary("TAMBLIN_BIN"), version="0.0.1")
        # Base64 of bytes that are no text: once quoted back whole.
        token = base64.b64encode(b"\xff\xfe root-only token 5f1c9e2ab7 \xc0\xc1")
        secret = self.work / "root-only"
        secret.write_bytes(token)
        secret.chmod(0o600)
        own = self.work / "attacker"
        own.mkdir()
        (own / "update.tar.gz").write_bytes(b"\x1f\x8b not really an archive")
        for path in (own, own / "update.tar.gz"):
            os.chown(path, ATTACKER_UID, ATTACKER_UID)

        def step(signature):
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "PKEXEC_UID": str(ATTACKER_UID)}
            run = subprocess.run([app / "tamblin", "--install-update-as-administrator", own / "update.tar.gz",
                                  signature], env=env, capture_output=True, timeout=60)
            self.assertEqual(run.returncode, 1, run.stderr)
            return run.stderr.decode(errors="replace")

        answer = step(secret)
        self.assertNotIn(token.decode(), answer)
        self.assertEqual(answer, UNREADABLE_SIGNATURE + "\n")
        self.assertEqual(step(own / "no-such-file.sig"), answer)
        self.assertEqual(sorted(p.name for p in app.parent.iterdir()), ["Tamblin"])
