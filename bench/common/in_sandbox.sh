#!/usr/bin/env bash
# Runs one bench's driver in the test sandbox (private namespaces, Xvfb, the
# local service stand-in), handing it the build to measure.
#
# Usage: bench/common/in_sandbox.sh DRIVER.py [BUILD_DIR] [driver options...]
#   BUILD_DIR defaults to build-bench; use a Release build for figures.
set -euo pipefail
driver=$1
shift
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/build-bench
if (($#)) && [[ $1 != --* ]]; then build=$1; shift; fi
build=$(cd "$build" && pwd)

# The system's Python: it has the GObject bindings (python3-gi) that the
# desktop stand-ins use; another python3 earlier in PATH may not.
python=/usr/bin/python3
[[ -x $python ]] || python=python3
exec "$root/tests/support/sandbox.sh" -- "$python" "$driver" --build "$build" "$@"
