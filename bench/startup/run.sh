#!/usr/bin/env bash
# Start-up benchmark of the tamblin shell beside WebKitGTK 6.0's and 4.1's
# MiniBrowser and Chromium in app mode, run in the test sandbox (private
# namespaces, Xvfb, the local service stand-in).
#
# Usage: bench/startup/run.sh [BUILD_DIR] [--rounds N] [--settle S] [--idle S]
#                             [--only LABEL] [--shell-env NAME=VALUE] [--load N]
#   BUILD_DIR defaults to build-bench; use a Release build for figures.
#   The five-minute idle figure: bench/startup/run.sh BUILD_DIR --idle 300
#   On a loaded machine (two cores kept busy by the bench): --load 2
# Needs root (the sandbox uses namespaces and bind mounts) and the peers from
# scripts/install-deps.sh.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec "$here/../common/in_sandbox.sh" "$here/startup_bench.py" "$@"
