#!/usr/bin/env python3
"""Prints this machine's Debian package sources as deb822 stanzas, for a
clean root: only the entries of Debian's own archive (signed by the Debian
archive keyring), read from sources.list files and .sources files alike.
The first line names the mirror of the main suite:

    # mirror: http://deb.debian.org/debian

Usage: debian_sources.py FILE_OR_FOLDER...   (for example /etc/apt/sources.list /etc/apt/sources.list.d)
"""

import pathlib
import sys

SUITE = "bookworm"
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"


def files(arguments):
    for argument in map(pathlib.Path, arguments):
        if argument.is_dir():
            yield from sorted(p for p in argument.iterdir() if p.suffix in (".list", ".sources"))
        elif argument.is_file():
            yield argument


def one_line_entries(text):
    """deb [options] URI SUITE COMPONENT... lines, as stanzas."""
    for line in text.splitlines():
        words = line.split("#", 1)[0].split()
        if not words or words[0] != "deb":
            continue
        words = words[1:]
        if words and words[0].startswith("["):
            while words and not words[0].endswith("]"):
                words.pop(0)
            words.pop(0)
        if len(words) >= 3:
            yield {"Types": "deb", "URIs": words[0], "Suites": words[1], "Components": " ".join(words[2:])}


def deb822_entries(text):
    for block in text.split("\n\n"):
        stanza, key = {}, None
        for line in block.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and key:
                stanza[key] += " " + line.strip()
            elif ":" in line:
                key, value = line.split(":", 1)
                stanza[key.strip()] = value.strip()
        if stanza.get("Enabled", "yes") != "no" and "deb" in stanza.get("Types", "").split():
            yield stanza


def debian_entries(stanza):
    """Only Debian's archive: its suites are bookworm or bookworm-something."""
    suites = [s for s in stanza.get("Suites", "").split() if s == SUITE or s.startswith(SUITE + "-")]
    components = [c for c in stanza.get("Components", "").split() if c in ("main", "contrib", "non-free", "non-free-firmware")]
    signed_by = stanza.get("Signed-By", KEYRING)
    if not suites or "main" not in components or signed_by != KEYRING:
        return None
    return {"Types": "deb", "URIs": stanza["URIs"].split()[0], "Suites": " ".join(suites),
            "Components": "main", "Signed-By": KEYRING}


def main():
    kept = []
    for path in files(sys.argv[1:]):
        text = path.read_text(encoding="utf-8", errors="replace")
        entries = deb822_entries(text) if path.suffix == ".sources" else one_line_entries(text)
        kept += [e for e in map(debian_entries, entries) if e and e not in kept]
    mirror = next((e["URIs"] for e in kept if SUITE in e["Suites"].split()), "")
    print(f"# mirror: {mirror}")
    print("\n\n".join("\n".join(f"{k}: {v}" for k, v in e.items()) for e in kept))


if __name__ == "__main__":
    main()
