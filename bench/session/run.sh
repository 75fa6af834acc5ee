#!/usr/bin/env bash
# Session benchmark: a day of use of the tamblin shell (a scripted chat of
# streamed answers, then the window idle, shown and hidden) beside WebKitGTK
# 6.0's and 4.1's MiniBrowser and Chromium in app mode, run in the test
# sandbox (private namespaces, Xvfb, the local service stand-in).
#
# Usage: bench/session/run.sh [BUILD_DIR] [--answers N] [--idle S] [--only LABEL] ...
#   BUILD_DIR defaults to build-bench; use a Release build for figures.
#   A smoke run of a few minutes: bench/session/run.sh BUILD_DIR --answers 10 --idle 20
# Needs root (the sandbox uses namespaces and bind mounts) and the peers from
# scripts/install-deps.sh.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec "$here/../common/in_sandbox.sh" "$here/session_bench.py" "$@"
