#!/usr/bin/env bash
# Runs a command where the Tamblin service domain is served locally over real,
# validated TLS, with no way out to the internet:
#   - a private network namespace (loopback only) and a private mount namespace
#     in which /etc/hosts and the CA bundle are replaced by bind mounts;
#   - a private PID namespace, so nothing started inside outlives the command;
#   - a virtual display (Xvfb) and a session bus that activates nothing.
#
# Usage: sandbox.sh [--domain DOMAIN] [--host-display] [--] COMMAND [ARG...]
#   --domain        service domain (default: $TAMBLIN_SERVICE_DOMAIN, else tamblin.app)
#   --host-display  show windows on the caller's $DISPLAY when it can be reached
#                   from inside (a local X socket); otherwise fall back to Xvfb
#
# The command sees TAMBLIN_TEST_DOMAIN, TAMBLIN_TEST_CERT, TAMBLIN_TEST_KEY,
# TAMBLIN_TEST_CA, TAMBLIN_TEST_TMP, DISPLAY and TAMBLIN_SANDBOX_DISPLAY ("host"
# or "virtual"). Its exit status is returned.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
domain=${TAMBLIN_SERVICE_DOMAIN:-tamblin.app}
host_display=0
while (($#)); do
  case $1 in
    --domain) domain=$2; shift 2 ;;
    --host-display) host_display=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if (($# == 0)); then
  echo "usage: sandbox.sh [--domain DOMAIN] [--host-display] [--] COMMAND [ARG...]" >&2
  exit 2
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "sandbox.sh: needs root for namespaces and bind mounts" >&2
  exit 2
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tamblin-sandbox.XXXXXX")
child=""
cleanup() {
  if [[ -n $child ]]; then kill "$child" 2>/dev/null || true; wait "$child" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

"$here/make_certs.sh" "$tmp/tls" "$domain"

# Every host of the service the client may ask for; hosts files know no wildcards.
{
  cat /etc/hosts
  echo
  echo "127.0.0.1 $domain www.$domain status.$domain api.$domain updates.$domain"
  # A site that is not the service's, served by the same stand-in.
  echo "127.0.0.1 elsewhere.example"
} > "$tmp/hosts"
cat /etc/ssl/certs/ca-certificates.crt "$tmp/tls/ca.pem" > "$tmp/ca-bundle.crt"

export TAMBLIN_TEST_DOMAIN=$domain
export TAMBLIN_TEST_CERT=$tmp/tls/server.pem
export TAMBLIN_TEST_KEY=$tmp/tls/server.key
export TAMBLIN_TEST_CA=$tmp/tls/ca.pem
export TAMBLIN_TEST_TMP=$tmp
export TAMBLIN_SANDBOX_HOST_DISPLAY=$host_display

# --kill-child: if unshare dies, the namespace's first process dies, and with
# it every process in the PID namespace.
unshare --net --mount --propagation private --pid --fork --kill-child --mount-proc \
  "$here/sandbox_inside.sh" "$@" &
child=$!
set +e
wait "$child"
status=$?
set -e
child=""
exit "$status"
