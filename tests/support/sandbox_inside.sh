#!/usr/bin/env bash
# The inside half of sandbox.sh: runs as the first process of the new
# namespaces. Not meant to be called directly.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tmp=${TAMBLIN_TEST_TMP:?run through sandbox.sh}

# Loopback, plus a second address: GLib resolves with AI_ADDRCONFIG, which
# ignores a host whose only configured addresses are loopback ones.
ip link set lo up
ip addr add 10.255.255.1/32 dev lo
# A default route, so the web engine's network monitor reports the machine as
# online; anything outside this machine is still unreachable.
ip route add default dev lo

mount --bind "$tmp/hosts" /etc/hosts
mount --bind "$tmp/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt

# Fresh per-run state for everything the toolkit and the web engine write.
mkdir -p "$tmp/runtime" "$tmp/cache" "$tmp/data" "$tmp/config" "$tmp/bus-services"
chmod 700 "$tmp/runtime"
export XDG_RUNTIME_DIR=$tmp/runtime XDG_CACHE_HOME=$tmp/cache
export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config
export GTK_A11Y=none NO_AT_BRIDGE=1 GDK_BACKEND=x11
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

xvfb=""
stop_display() {
  if [[ -n $xvfb ]]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
}
trap stop_display EXIT

# The caller's display works only through its filesystem socket: abstract
# sockets and TCP belong to the network namespace we just left.
display_reachable() {
  [[ -n ${DISPLAY:-} ]] && timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1
}

if [[ ${TAMBLIN_SANDBOX_HOST_DISPLAY:-0} == 1 ]] && display_reachable; then
  echo "sandbox: using the display $DISPLAY" >&2
  export TAMBLIN_SANDBOX_DISPLAY=host
else
  export TAMBLIN_SANDBOX_DISPLAY=virtual
  if [[ ${TAMBLIN_SANDBOX_HOST_DISPLAY:-0} == 1 ]]; then
    echo "sandbox: display '${DISPLAY:-}' not reachable from inside; using a virtual one" >&2
  fi
  # A private socket folder: sandboxes in other PID namespaces cannot see each
  # other's Xvfb as alive, so they may pick the same display number.
  mkdir -p /tmp/.X11-unix
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
  # Xvfb picks a free display number and writes it to the given descriptor.
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset \
    3>"$tmp/display-number" >"$tmp/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [[ -s $tmp/display-number ]] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$tmp/xvfb.log" >&2; exit 1; }
    sleep 0.05
  done
  [[ -s $tmp/display-number ]] || { echo "sandbox: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(tr -d '[:space:]' < "$tmp/display-number")
fi

set +e
"$here/../../scripts/quiet-session-bus.sh" "$tmp" "$@"
status=$?
set -e
exit "$status"
