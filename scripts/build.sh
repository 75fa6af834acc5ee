#!/usr/bin/env bash
# Installs what is missing, then configures and builds Tamblin.
# Usage: scripts/build.sh [-DSETTING=value ...] [--target NAME]
# (build directory: $TAMBLIN_BUILD_DIR, else ./build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TAMBLIN_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
settings=() targets=()
while (($#)); do
  case $1 in
    --target) targets+=(--target "$2"); shift 2 ;;
    *) settings+=("$1"); shift ;;
  esac
done
# A compiler cache, where there is one, makes rebuilds and other checkouts cheap.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "${settings[@]}" >/dev/null
cmake --build "$build" "${targets[@]}"
