#!/usr/bin/env python3
"""Builds Tamblin's Debian package from an installed tree (scripts/package.sh
--deb runs it after `cmake --install` into a staging folder).

Usage: build_deb.py --build DIR --staged DIR --out DIR [--version VERSION]

The staged tree is what the install rules put under the prefix /usr
(including the component "package"). This adds what Debian asks of a
package: stripped programs, the copyright file, a compressed changelog, compressed manual pages,
md5sums and the control file, whose Depends come from dpkg-shlibdeps (the
packages that hold the libraries the program and its module link to) and
desktop-file-utils. There are no maintainer scripts: the icon cache and the
desktop database are refreshed by the triggers of the packages that own
them; the desktop database is what makes tamblin:// links open Tamblin (gio
open, xdg-open), so its owner is a dependency, not left to chance. Writes
<out>/tamblin_<version>_<arch>.deb and prints its path.
"""

import argparse
import gzip
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from assemble_release import fail, read_settings, release_time  # noqa: E402

PACKAGE = "tamblin"
# Its trigger writes the desktop database that registers tamblin:// links.
LINK_REGISTRY = "desktop-file-utils"
# What the features need at run time that the libraries only recommend: a
# desktop portal backend for choosing files, GStreamer's plugins for voice,
# and the typeface the launcher's word is designed in.
RECOMMENDS = ("xdg-desktop-portal-gtk | xdg-desktop-portal-backend, gstreamer1.0-plugins-base, "
              "gstreamer1.0-plugins-good, fonts-inter")
SECTION = "net"
DESCRIPTION = """\
Description: desktop app for the Tamblin AI assistant
 Tamblin Desktop keeps the Tamblin assistant in a window of its own. It opens
 on the chat, gives the service's pages a desktop look, sends links that leave
 the service to your browser, and offers the usual shortcuts and menu
 commands.
 .
 This package is updated by the package manager, like the rest of the
 system."""


def run(argv, **options):
    done = subprocess.run([str(a) for a in argv], capture_output=True, text=True, **options)
    if done.returncode != 0:
        fail(f"{argv[0]} failed: {done.stderr.strip() or done.stdout.strip()}")
    return done.stdout


def elf_files(root):
    for path in sorted(root.rglob("*")):
        if path.is_file() and not path.is_symlink():
            with open(path, "rb") as file:
                if file.read(4) == b"\x7fELF":
                    yield path


def normalise_modes(root):
    """Folders and programs 0755, everything else (shared objects too) 0644."""
    for path in [root, *root.rglob("*")]:
        if path.is_symlink():
            continue
        program = os.access(path, os.X_OK) and not path.name.endswith(".so")
        path.chmod(0o755 if path.is_dir() or program else 0o644)


def compress_manual_pages(root):
    for page in sorted((root / "usr" / "share" / "man").rglob("*.[0-9]")):
        write_gzip(page.with_name(page.name + ".gz"), page.read_bytes())
        page.unlink()


def write_gzip(path, data):
    with open(path, "wb") as file:
        with gzip.GzipFile(filename="", mode="wb", fileobj=file, mtime=0, compresslevel=9) as packed:
            packed.write(data)
    path.chmod(0o644)


def documents(root, settings, version, maintainer, when):
    doc = root / "usr" / "share" / "doc" / PACKAGE
    doc.mkdir(parents=True, exist_ok=True)
    (doc / "copyright").write_text(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        f"Upstream-Name: Tamblin Desktop\n"
        f"Upstream-Contact: {maintainer}\n"
        f"Source: https://{settings['domain']}\n"
        "\n"
        "Files: *\n"
        f"Copyright: {when.year} {settings['maker']}\n"
        "License: proprietary\n"
        f" All rights reserved by {settings['maker']}. The program may be used and\n"
        " redistributed unchanged; it may not be modified.\n", encoding="utf-8")
    stamp = when.strftime("%a, %d %b %Y %H:%M:%S +0000")
    changelog = (f"{PACKAGE} ({version}) stable; urgency=medium\n\n"
                 f"  * Tamblin Desktop {version}.\n\n"
                 f" -- {maintainer}  {stamp}\n")
    write_gzip(doc / "changelog.gz", changelog.encode("utf-8"))


def shared_library_depends(root):
    """dpkg-shlibdeps on every ELF file, run where it expects a source
    package: a folder holding debian/control."""
    objects = list(elf_files(root))
    if not objects:
        fail(f"no program in {root}: install the build first")
    with tempfile.TemporaryDirectory() as scratch:
        debian = pathlib.Path(scratch) / "debian"
        debian.mkdir()
        (debian / "control").write_text(
            f"Source: {PACKAGE}\n\nPackage: {PACKAGE}\nArchitecture: any\n", encoding="utf-8")
        out = run(["dpkg-shlibdeps", "-O", "--warnings=1", *objects], cwd=scratch)
    for line in out.splitlines():
        if line.startswith("shlibs:Depends="):
            return line.split("=", 1)[1]
    fail("dpkg-shlibdeps named no dependencies")


def installed_size(root):
    """In KiB, as dpkg counts it: each file rounded up, each folder and link one."""
    total = 0
    for path in root.rglob("*"):
        if path.is_file() and not path.is_symlink():
            total += (path.stat().st_size + 1023) // 1024
        else:
            total += 1
    return total


def md5sums(root):
    lines = []
    for path in sorted(root.rglob("*")):
        if path.is_file() and not path.is_symlink() and path.parts[len(root.parts)] != "DEBIAN":
            lines.append(f"{hashlib.md5(path.read_bytes()).hexdigest()}  {path.relative_to(root)}\n")
    return "".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the configured build folder")
    parser.add_argument("--staged", required=True, help="the installed tree (prefix /usr)")
    parser.add_argument("--out", required=True, help="where the package goes")
    parser.add_argument("--version", help="the package version (default: the build's)")
    args = parser.parse_args()

    settings = read_settings(args.build)
    version = args.version or settings["version"]
    maintainer = os.environ.get("TAMBLIN_PACKAGE_MAINTAINER",
                                f"{settings['maker']} <packages@{settings['domain']}>")
    arch = run(["dpkg", "--print-architecture"]).strip()
    when = release_time()
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)

    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch) / "root"
        shutil.copytree(args.staged, root, symlinks=True)
        if not (root / "usr" / "bin" / PACKAGE).is_symlink():
            fail(f"{args.staged} holds no usr/bin/{PACKAGE}: install with the prefix /usr")
        for program in elf_files(root):  # whatever the staging did
            run(["strip", "--strip-unneeded", "--remove-section=.comment", "--remove-section=.note", program])
        compress_manual_pages(root)
        documents(root, settings, version, maintainer, when)
        normalise_modes(root)
        depends = shared_library_depends(root)

        control = root / "DEBIAN"
        control.mkdir()
        control.chmod(0o755)
        (control / "md5sums").write_text(md5sums(root), encoding="utf-8")
        (control / "control").write_text(
            f"Package: {PACKAGE}\n"
            f"Version: {version}\n"
            f"Architecture: {arch}\n"
            f"Maintainer: {maintainer}\n"
            f"Installed-Size: {installed_size(root)}\n"
            f"Depends: {depends}, {LINK_REGISTRY}\n"
            f"Recommends: {RECOMMENDS}\n"
            f"Section: {SECTION}\n"
            "Priority: optional\n"
            f"Homepage: https://{settings['domain']}\n"
            f"{DESCRIPTION}\n", encoding="utf-8")
        for name in ("control", "md5sums"):
            (control / name).chmod(0o644)
        # Every file's time is the release's, so the same input gives the same package.
        stamp = int(when.timestamp())
        for path in [root, *root.rglob("*")]:
            os.utime(path, (stamp, stamp), follow_symlinks=False)

        package = out / f"{PACKAGE}_{version}_{arch}.deb"
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(stamp))
        run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", root, package], env=env)
    print(package)


if __name__ == "__main__":
    main()
