#!/usr/bin/env bash
# The demo's inside half (see demo.sh): the stand-in service and the shell,
# inside the sandbox. Not meant to be called directly.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${TAMBLIN_DEMO_OUT:?run through scripts/demo.sh}
log=$TAMBLIN_TEST_TMP/standin.log
launcher_ms=2500

# The chat page as the website styles it; the service's answer to the
# launcher's reachability check takes a moment, as over a real network, so the
# launcher is on screen long enough to be seen (and photographed).
python3 "$root/tests/support/standin.py" --cert "$TAMBLIN_TEST_CERT" --key "$TAMBLIN_TEST_KEY" \
  --domain "$TAMBLIN_TEST_DOMAIN" --styled-chat --probe delay=$launcher_ms --log > "$log" 2>&1 &
standin=$!
trap 'kill "$standin" 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q listening "$log" 2>/dev/null && break; sleep 0.1; done
echo "Stand-in for https://$TAMBLIN_TEST_DOMAIN is up; starting Tamblin."

# Waits (up to 30 s) until the stand-in has seen a request whose line matches.
wait_for_request() {
  for _ in $(seq 300); do grep -q "$1" "$log" && return 0; sleep 0.1; done
  return 1
}

if [[ ${TAMBLIN_SANDBOX_DISPLAY:-} == host ]]; then
  echo "The window opens on $DISPLAY; close it to end the demo."
  "$TAMBLIN_BIN" || true
  echo "Requests the stand-in saw:"; grep -v listening "$log" || true
  exit 0
fi

"$TAMBLIN_BIN" > "$out/tamblin.log" 2>&1 &
shell=$!
trap 'kill "$shell" "$standin" 2>/dev/null || true' EXIT
# The launcher asks for the star while it shows; the answer waits
# $launcher_ms ms, and the shot is taken well inside that.
if wait_for_request "GET /assets/tamblin-star"; then
  sleep 1.2  # the launcher's first paint and most of its entrance animation
  import -window root "$out/launcher.png"
  echo "Launcher:  $out/launcher.png"
fi
# The chat page reports its load event to the stand-in.
chat_loaded() {
  curl -s --cacert "$TAMBLIN_TEST_CA" "https://$TAMBLIN_TEST_DOMAIN/__reports" | grep -q '"page": "chat", *"href"[^}]*' &&
    curl -s --cacert "$TAMBLIN_TEST_CA" "https://$TAMBLIN_TEST_DOMAIN/__reports" | grep -q '"label": "load"'
}
loaded=0
for _ in $(seq 150); do chat_loaded && { loaded=1; break; }; sleep 0.2; done
if ((loaded)); then
  sleep 0.5  # its first paint
  import -window root "$out/chat.png"
  echo "Chat page: $out/chat.png"
else
  echo "The shell did not reach the chat page; see $out/tamblin.log" >&2
  exit 1
fi
echo "Requests the stand-in saw:"; grep -v listening "$log"
