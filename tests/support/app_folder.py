"""Tamblin app folders for the tests: the program and its marker, the only
place from which the shell updates itself (and restarts into an update)."""

import os
import pathlib
import shutil
import tempfile

MARKER = ".tamblin-app"


def make_app_folder(folder, program, app_id=None, version=None):
    """Fills folder (created) with a copy of program as "tamblin" and the
    marker naming app_id (default: $TAMBLIN_APP_ID) and, for a release,
    its version; answers the program's path."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True)
    shutil.copy2(program, folder / "tamblin")
    marker = (app_id or os.environ["TAMBLIN_APP_ID"]) + "\n"
    if version:
        marker += version + "\n"
    (folder / MARKER).write_text(marker)
    return folder / "tamblin"


def installed_copy(program):
    """program installed in a fresh app folder "Tamblin" under a temporary
    folder; answers the installed program's path and a function that removes it all."""
    root = pathlib.Path(tempfile.mkdtemp(prefix="tamblin-apps-"))
    return make_app_folder(root / "Tamblin", program), lambda: shutil.rmtree(root, True)
