#!/usr/bin/env bash
# Builds the unit tests (and, for "address", the fuzz targets) with clang under
# a sanitizer in a tree of their own, and runs them.
# Usage: scripts/checked-tests.sh address|thread [ctest arguments...]
#   (with ctest arguments, only ctest runs, with them: -L fuzz, -R Glob, ...)
#   address  AddressSanitizer with UndefinedBehaviorSanitizer; unit tests, then
#            every fuzz target for $TAMBLIN_FUZZ_SECONDS (default 10) seconds
#   thread   ThreadSanitizer; unit tests
# (build directory: $TAMBLIN_BUILD_DIR-<kind>, else ./build-<kind>)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=${1:?usage: checked-tests.sh address|thread}
shift
build=${TAMBLIN_BUILD_DIR:-$root/build}-$kind
clang=${TAMBLIN_CLANG:-clang-19}

"$root/scripts/install-deps.sh"
settings=(-DTAMBLIN_SANITIZE="$kind" -DTAMBLIN_BUILD_TESTS=ON -DTAMBLIN_BUILD_BENCH=OFF)
targets=(assets_tests permissions_tests menu_tests platform_tests shell_tests updater_tests updater_install_tests)
if [[ $kind == address ]]; then
  settings+=(-DTAMBLIN_BUILD_FUZZ=ON -DTAMBLIN_FUZZ_SECONDS="${TAMBLIN_FUZZ_SECONDS:-10}")
  targets+=(fuzz_manifest fuzz_semver fuzz_minisign fuzz_url_pattern fuzz_page_url fuzz_glob
            fuzz_asset_request fuzz_brotli fuzz_unpack fuzz_command_message fuzz_app_link)
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
fi
# Light optimisation and line tables only: quick to build, readable reports.
CC=$clang CXX=${clang/clang/clang++} cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
  "${launcher[@]}" "${settings[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
# Findings fail the run; leaks are findings too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
if (($#)); then
  exec ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
fi
# Each test program runs whole, once: a sanitizer's start-up per test case
# would cost more than the tests.
for program in "$build"/tests/unit/*/*_tests; do
  echo "== $kind: ${program#"$build"/}"
  "$program" --gtest_brief=1
done
if [[ $kind == address ]]; then
  ctest --test-dir "$build" --output-on-failure -L '^fuzz$' -j "$(nproc)"
fi
