#!/usr/bin/env bash
# Quick-ask benchmark: from the shortcut, with the window hidden, to the
# composer focused and showing the first typed character, beside a Chromium
# app window brought forward by launching its app again; run in the test
# sandbox (private namespaces, Xvfb, the local service stand-in).
#
# Usage: bench/quick_ask/run.sh [BUILD_DIR] [--samples 20] [--hidden S] [--only LABEL]
#                               [--shell-variant 'LABEL NAME=VALUE...'] ...
#   BUILD_DIR defaults to build-bench; use a Release build for figures.
# Needs root (the sandbox uses namespaces and bind mounts) and the peers from
# scripts/install-deps.sh.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec "$here/../common/in_sandbox.sh" "$here/quick_ask_bench.py" "$@"
