#!/usr/bin/env bash
# Builds Tamblin and runs every test: unit tests, page tests in the real web
# engine and end-to-end tests of the real binary (both under a virtual display
# in a private network namespace, so they need root).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TAMBLIN_BUILD_DIR:-$root/build}

"$root/scripts/build.sh" -DTAMBLIN_WERROR=ON -DTAMBLIN_BUILD_TESTS=ON
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
