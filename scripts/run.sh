#!/usr/bin/env bash
# Builds Tamblin and starts it. Without a display it runs under a virtual one,
# saves a screenshot of the window after a few seconds and says where it is.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TAMBLIN_BUILD_DIR:-$root/build}

"$root/scripts/build.sh" --target tamblin
shell="$build/shell/tamblin"

if [[ -n ${WAYLAND_DISPLAY:-} ]] || { [[ -n ${DISPLAY:-} ]] && xdotool getdisplaygeometry >/dev/null 2>&1; }; then
  exec "$shell"
fi

echo "No display here: starting Tamblin on a virtual display instead." >&2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tamblin-run.XXXXXX")
mkdir -p "$tmp/runtime" && chmod 700 "$tmp/runtime"
screenshot="$build/tamblin-screenshot.png"
export XDG_RUNTIME_DIR=$tmp/runtime GTK_A11Y=none NO_AT_BRIDGE=1
xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$root/scripts/quiet-session-bus.sh" "$tmp" bash -c '
    "$1" 2>"$3/tamblin.log" & pid=$!
    sleep 6
    import -window root "$2"
    kill "$pid"; wait "$pid" 2>/dev/null || true' _ "$shell" "$screenshot" "$tmp" 2>/dev/null
rm -rf "$tmp"
echo "Screenshot of the window after 6 seconds: $screenshot"
echo "On a desktop (an X11 or Wayland session), the same command opens the window for real;"
echo "or run the binary directly: $shell"
