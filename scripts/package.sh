#!/usr/bin/env bash
# Builds a release of Tamblin for Linux in one go: the program (Release,
# stripped), the app folder Tamblin/ and its archive, under <build>/dist/.
# With TAMBLIN_MINISIGN_KEY naming a minisign secret-key file (its password,
# if any, in TAMBLIN_MINISIGN_PASSWORD), also the archive's signature and the
# update manifest latest.json.
# Usage: scripts/package.sh [--url-prefix URL] [--notes TEXT] [-DSETTING=value ...]
# (build directory: $TAMBLIN_BUILD_DIR, else ./build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TAMBLIN_BUILD_DIR:-$root/build}

release=() settings=()
while (($#)); do
  case $1 in
    --url-prefix | --notes) release+=("$1" "$2"); shift 2 ;;
    *) settings+=("$1"); shift ;;
  esac
done

# The test build is a Release build too, so it is reused: only the program
# is built (build.sh always configures Release).
"$root/scripts/build.sh" "${settings[@]}" --target tamblin
if ! grep -qx 'build_type=Release' "$build/packaging/release.env"; then
  echo "package.sh: $build is not a Release build" >&2
  exit 1
fi
python3 "$root/scripts/assemble_release.py" --build "$build" --binary "$build/shell/tamblin" \
  --out "$build/dist" "${release[@]}"
