#!/usr/bin/env bash
# Builds Tamblin and runs every test: unit tests, page tests in the real web
# engine and end-to-end tests of the real binary (both under a virtual display
# in a private network namespace, so they need root). Then the checked builds:
# the unit tests under AddressSanitizer with UndefinedBehaviorSanitizer (and a
# short run of every fuzz target) and under ThreadSanitizer; set
# TAMBLIN_CHECKED_BUILDS=off to leave them out.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TAMBLIN_BUILD_DIR:-$root/build}

"$root/scripts/build.sh" -DTAMBLIN_WERROR=ON -DTAMBLIN_BUILD_TESTS=ON
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
# The plain CMake invocation a packager uses (Unix Makefiles) builds the
# product too; the tests stay on the build above.
make_build=${TAMBLIN_MAKE_BUILD_DIR:-$root/build-make}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
fi
cmake -S "$root" -B "$make_build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DTAMBLIN_WERROR=ON \
  -DTAMBLIN_BUILD_TESTS=OFF -DTAMBLIN_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$make_build" -j "$(nproc)" >/dev/null
if [[ ${TAMBLIN_CHECKED_BUILDS:-on} != off ]]; then
  "$root/scripts/checked-tests.sh" address
  "$root/scripts/checked-tests.sh" thread
fi
