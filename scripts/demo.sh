#!/usr/bin/env bash
# Builds Tamblin and shows it starting against a local stand-in of the service:
# the launcher first, then the chat page. Nothing leaves this machine.
#
# With a local X display ($DISPLAY), the window opens there; close it to end
# the demo. Without one (or when the display cannot be reached from inside the
# private network namespace, as with TCP or forwarded displays), it runs on a
# virtual display and saves screenshots of the launcher and the chat page.
# Needs root (namespaces and bind mounts). Usage: scripts/demo.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

TAMBLIN_BUILD_DIR=$root/build scripts/build.sh --target tamblin

domain=$(sed -n 's/^TAMBLIN_SERVICE_DOMAIN:STRING=//p' build/CMakeCache.txt)
export TAMBLIN_BIN=$root/build/shell/tamblin
export TAMBLIN_DEMO_OUT=$root/build/demo
mkdir -p "$TAMBLIN_DEMO_OUT"

host_display=()
[[ -n ${DISPLAY:-} ]] && host_display=(--host-display)
exec tests/support/sandbox.sh --domain "${domain:-tamblin.app}" "${host_display[@]}" -- \
  "$root/scripts/demo_session.sh"
