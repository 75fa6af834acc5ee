#!/usr/bin/env bash
# Start-up benchmark of the tamblin shell beside WebKitGTK's MiniBrowser, run
# in the test sandbox (private namespaces, Xvfb, the local service stand-in).
#
# Usage: bench/startup/run.sh [BUILD_DIR] [--time-runs N] [--memory-runs N]
#   BUILD_DIR defaults to build-bench; use a Release build for figures.
# Needs root (the sandbox uses namespaces and bind mounts).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build-bench
if (($#)) && [[ $1 != --* ]]; then build=$1; shift; fi
build=$(cd "$build" && pwd)

exec "$root/tests/support/sandbox.sh" -- \
  python3 "$here/startup_bench.py" --build "$build" "$@"
