#!/usr/bin/env bash
# Builds a release of Tamblin for Linux in one go, under <build>/dist/:
#   - the app folder Tamblin/ and its archive (it updates itself); with
#     TAMBLIN_MINISIGN_KEY naming a minisign secret-key file (its password, if
#     any, in TAMBLIN_MINISIGN_PASSWORD), also the archive's signature and the
#     update manifest latest.json;
#   - the Debian package tamblin_<version>_<arch>.deb (apt updates it);
#   - with TAMBLIN_APT_KEY naming an OpenPGP key in the caller's GnuPG home,
#     the signed apt repository dist/apt/ holding that package.
# Usage: scripts/package.sh [--url-prefix URL] [--notes TEXT] [--apt-url URL] [-DSETTING=value ...]
#        scripts/package.sh --deb [-DSETTING=value ...]          only the .deb
#        scripts/package.sh --apt-repo DIR [--apt-url URL] [...]  the .deb, added to the repository DIR
# --apt-url is where the repository will be published (default: https://<domain>/apt).
# (build directory: $TAMBLIN_BUILD_DIR, else ./build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TAMBLIN_BUILD_DIR:-$root/build}

mode=all repo="" apt_url="" release=() settings=()
while (($#)); do
  case $1 in
    --url-prefix | --notes) release+=("$1" "$2"); shift 2 ;;
    --deb) mode=deb; shift ;;
    --apt-repo) mode=apt-repo; repo=$2; shift 2 ;;
    --apt-url) apt_url=$2; shift 2 ;;
    --all) mode=all; shift ;;
    *) settings+=("$1"); shift ;;
  esac
done
if [[ $mode == apt-repo && -z ${TAMBLIN_APT_KEY:-} ]]; then
  echo "package.sh: --apt-repo signs the repository: set TAMBLIN_APT_KEY to the key's id or fingerprint" >&2
  exit 1
fi

# The test build is a Release build too, so it is reused: only the program,
# its web-process module and the icons are built (build.sh always
# configures Release).
"$root/scripts/build.sh" "${settings[@]}" --target tamblin --target tamblin_icons
if ! grep -qx 'build_type=Release' "$build/packaging/release.env"; then
  echo "package.sh: $build is not a Release build" >&2
  exit 1
fi
dist=$build/dist
mkdir -p "$dist"

if [[ $mode == all ]]; then
  python3 "$root/scripts/assemble_release.py" --build "$build" --binary "$build/shell/tamblin" \
    --out "$dist" "${release[@]}"
fi

# The Debian package, from the install rules (and the marker that a package
# manager looks after this copy).
staged=$(mktemp -d "${TMPDIR:-/tmp}/tamblin-deb.XXXXXX")
trap 'rm -rf "$staged"' EXIT
DESTDIR=$staged cmake --install "$build" --prefix /usr --strip >/dev/null
DESTDIR=$staged cmake --install "$build" --prefix /usr --component package >/dev/null
deb=$(python3 "$root/scripts/build_deb.py" --build "$build" --staged "$staged" --out "$dist")
echo "$deb"

if [[ $mode == apt-repo || ($mode == all && -n ${TAMBLIN_APT_KEY:-}) ]]; then
  domain=$(sed -n 's/^domain=//p' "$build/packaging/release.env")
  "$root/scripts/apt_repo.sh" "${repo:-$dist/apt}" "${apt_url:-https://$domain/apt}" "$deb"
elif [[ $mode == all ]]; then
  echo "package.sh: no apt repository (set TAMBLIN_APT_KEY to sign one)" >&2
fi
