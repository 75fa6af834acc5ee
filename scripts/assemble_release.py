#!/usr/bin/env python3
"""Assembles a Tamblin release from a built program (scripts/package.sh runs it).

Usage: assemble_release.py --build DIR --binary FILE --out DIR
                           [--url-prefix URL] [--notes TEXT]

Writes into the output folder the app folder Tamblin/ and the archive
tamblin-<version>-<os>-<arch>.tar.gz holding it. When TAMBLIN_MINISIGN_KEY
names a minisign secret-key file, it also signs the archive (.minisig; the
key's password, if any, comes from TAMBLIN_MINISIGN_PASSWORD) and writes the
update manifest latest.json, whose download address is the URL prefix
(default: the folder of the update endpoint) followed by the archive's name.
"""

import argparse
import base64
import datetime
import gzip
import io
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tarfile
from xml.sax.saxutils import escape

ROOT = pathlib.Path(__file__).resolve().parent.parent
PACKAGING = ROOT / "packaging" / "linux"
APP_FOLDER = "Tamblin"
MARKER = ".tamblin-app"
WEB_PROCESS_MODULES = "web-process"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
SCRIPTS = ("add-to-menu.sh", "remove-from-menu.sh", "menu-entry.sh")


def fail(message):
    print(f"assemble_release: {message}", file=sys.stderr)
    sys.exit(1)


def read_settings(build):
    """The build's values from packaging/release.env (never executed)."""
    path = pathlib.Path(build) / "packaging" / "release.env"
    if not path.is_file():
        fail(f"{path} is missing: configure the build first")
    settings = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        key, sep, value = line.partition("=")
        if sep:
            settings[key] = value
    return settings


def release_time():
    """SOURCE_DATE_EPOCH when set (reproducible releases), else now, in UTC."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    moment = (datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc) if epoch
              else datetime.datetime.now(datetime.timezone.utc))
    return moment.replace(microsecond=0)


def fill(template, values, folder=PACKAGING):
    text = (folder / template).read_text(encoding="utf-8")
    for key, value in values.items():
        text = text.replace(f"@{key}@", value)
    return text


def write(path, text, mode=0o644):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")
    path.chmod(mode)


def app_folder(out, build, binary, settings, when):
    folder = out / APP_FOLDER
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    folder.chmod(0o755)
    identifier = settings["identifier"]

    program = folder / "tamblin"
    shutil.copyfile(binary, program)
    subprocess.run(["strip", "--strip-unneeded", str(program)], check=True)
    program.chmod(0o755)
    # The module every web process loads, in its folder beside the program.
    modules = folder / WEB_PROCESS_MODULES
    modules.mkdir()
    modules.chmod(0o755)
    for module in sorted((pathlib.Path(binary).parent / WEB_PROCESS_MODULES).glob("*.so")):
        shutil.copyfile(module, modules / module.name)
        subprocess.run(["strip", "--strip-unneeded", str(modules / module.name)], check=True)
        (modules / module.name).chmod(0o644)
    if not any(modules.iterdir()):
        fail(f"no web process module beside {binary}: build the tamblin target")

    # The second line is what the updater trusts for the release's version:
    # it travels inside the signed archive, unlike the manifest's.
    write(folder / MARKER, identifier + "\n" + settings["version"] + "\n")
    plain = {"IDENTIFIER": identifier, "VERSION": settings["version"], "DOMAIN": settings["domain"]}
    # The entry and the description with their translations, as the build
    # merged them into the templates.
    translated = pathlib.Path(build) / "po" / "translated"
    write(folder / f"{identifier}.desktop", fill("app.desktop.in", plain, translated))
    write(folder / "README", fill("README.in", plain))
    xml = {key: escape(value) for key, value in plain.items()}
    xml.update(MAKER=escape(settings["maker"]), DATE=when.date().isoformat())
    write(folder / f"{identifier}.metainfo.xml", fill("metainfo.xml.in", xml, translated))
    # The shell's catalogues, where the program looks first: beside it.
    for catalogue in sorted((pathlib.Path(binary).parent / "locale").glob("*/LC_MESSAGES/tamblin.mo")):
        target = folder / catalogue.relative_to(pathlib.Path(binary).parent)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(catalogue, target)
    if not (folder / "locale").is_dir():
        fail(f"no catalogues beside {binary}: build the tamblin target")
    for path in (folder / "locale").rglob("*"):
        path.chmod(0o755 if path.is_dir() else 0o644)

    icons = folder / "icons" / "hicolor"
    svg = icons / "scalable" / "apps" / f"{identifier}.svg"
    svg.parent.mkdir(parents=True)
    shutil.copyfile(PACKAGING / "icon.svg", svg)
    for size in ICON_SIZES:
        png = icons / f"{size}x{size}" / "apps" / f"{identifier}.png"
        png.parent.mkdir(parents=True)
        subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", str(png), str(svg)], check=True)
    for script in SCRIPTS:
        target = folder / script
        shutil.copyfile(PACKAGING / script, target)
        target.chmod(0o755 if script != "menu-entry.sh" else 0o644)
    for path in icons.rglob("*"):
        path.chmod(0o755 if path.is_dir() else 0o644)
    return folder


def archive(out, folder, name, when):
    """A gzip'd tar whose single top folder is Tamblin/, in a fixed order,
    owned by nobody in particular."""
    def entry(path):
        info = tarfile.TarInfo(str(path.relative_to(folder.parent)))
        status = path.lstat()
        info.mode = status.st_mode & 0o777
        info.mtime = int(when.timestamp())
        if path.is_dir():
            info.type = tarfile.DIRTYPE
            return info, None
        info.size = status.st_size
        return info, path

    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for path in [folder, *sorted(folder.rglob("*"))]:
            info, source = entry(path)
            if source is None:
                tar.addfile(info)
            else:
                with open(source, "rb") as data:
                    tar.addfile(info, data)
    target = out / name
    with open(target, "wb") as file:
        with gzip.GzipFile(filename="", mode="wb", fileobj=file, mtime=int(when.timestamp())) as packed:
            packed.write(raw.getvalue())
    return target


def sign(path, key, password):
    signature = path.with_name(path.name + ".minisig")
    signed = subprocess.run(["minisign", "-S", "-s", key, "-m", str(path), "-x", str(signature),
                             "-t", f"file:{path.name}"],
                            input=(password + "\n") if password else "", text=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if signed.returncode != 0:
        fail("minisign could not sign the archive (is TAMBLIN_MINISIGN_PASSWORD right?): "
             + signed.stderr.strip())
    return signature


def manifest(out, settings, archive_path, signature, url_prefix, notes, when):
    prefix = url_prefix or settings["update_endpoint"].rsplit("/", 1)[0] + "/"
    if not prefix.startswith(("https://", "http://")):
        fail(f"the URL prefix must be an absolute http(s) address: {prefix!r}")
    if not prefix.endswith("/"):
        prefix += "/"
    platform = f"{settings['update_target']}-{settings['update_arch']}-app"
    document = {
        "version": settings["version"],
        "notes": notes if notes is not None else f"Tamblin {settings['version']}",
        "pub_date": when.isoformat().replace("+00:00", "Z"),
        "platforms": {
            platform: {
                "url": prefix + archive_path.name,
                "signature": base64.b64encode(signature.read_bytes()).decode("ascii"),
            },
        },
    }
    target = out / "latest.json"
    target.write_text(json.dumps(document, indent=2) + "\n", encoding="utf-8")
    return target


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the configured build folder")
    parser.add_argument("--binary", required=True, help="the built tamblin program")
    parser.add_argument("--out", required=True, help="where the release goes")
    parser.add_argument("--url-prefix", help="address the archive will be served under")
    parser.add_argument("--notes", help="release notes for the manifest")
    args = parser.parse_args()

    settings = read_settings(args.build)
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    when = release_time()
    folder = app_folder(out, args.build, args.binary, settings, when)
    name = f"tamblin-{settings['version']}-{settings['update_target']}-{settings['update_arch']}.tar.gz"
    for stale in (out / name, out / (name + ".minisig"), out / "latest.json"):
        stale.unlink(missing_ok=True)
    packed = archive(out, folder, name, when)
    print(folder)
    print(packed)

    key = os.environ.get("TAMBLIN_MINISIGN_KEY")
    if not key:
        return
    if not os.path.isfile(key):
        fail(f"TAMBLIN_MINISIGN_KEY names no file: {key}")
    signature = sign(packed, key, os.environ.get("TAMBLIN_MINISIGN_PASSWORD", ""))
    print(signature)
    print(manifest(out, settings, packed, signature, args.url_prefix, args.notes, when))


if __name__ == "__main__":
    main()
