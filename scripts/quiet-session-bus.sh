#!/usr/bin/env bash
# Runs a command on a private session bus that knows no services, so nothing
# (desktop portals, accessibility) gets activated behind its back and stalls
# start-up. Usage: quiet-session-bus.sh STATE_DIR COMMAND [ARG...]
# STATE_DIR holds the bus socket and its configuration.
set -euo pipefail
state=$1
shift
mkdir -p "$state/bus-services" "$state/bus"
chmod 700 "$state/bus"
cat > "$state/session-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$state/bus</listen>
  <servicedir>$state/bus-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
exec dbus-run-session --config-file="$state/session-bus.conf" -- "$@"
