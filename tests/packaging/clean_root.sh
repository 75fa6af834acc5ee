#!/usr/bin/env bash
# Prints the folder of a clean Debian 12 root made with debootstrap from this
# machine's configured Debian mirror, making it first when the cache has none
# (or only one older than a week). Its apt sources are this machine's Debian
# sources (the security and update suites too, so the libraries the program
# was built against can be had), and its package lists are refreshed (and
# what they offer installed) on every call. Runs outside the test sandbox:
# debootstrap and apt need the mirror.
#
#   clean_root.sh  ->  <cache>/root (the root) and <cache>/archives (downloaded
#                       packages, kept between runs)
# The cache lives in $TAMBLIN_CLEAN_ROOT_CACHE, else /var/cache/tamblin-test.
set -euo pipefail
suite=bookworm
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The machine's Debian sources: deb822 stanzas and one-line entries, only
# those of Debian's own archive (their keyring is in the clean root too).
sources=$(python3 "$here/debian_sources.py" /etc/apt/sources.list /etc/apt/sources.list.d)
mirror=$(printf '%s\n' "$sources" | sed -n 's/^# mirror: //p')
if [[ -z $mirror ]]; then
  echo "clean_root.sh: no Debian $suite mirror in /etc/apt/sources.list*" >&2
  exit 1
fi

key=$(printf '%s %s %s' "$suite" "$(dpkg --print-architecture)" "$mirror" | sha256sum | cut -c1-12)
cache=${TAMBLIN_CLEAN_ROOT_CACHE:-/var/cache/tamblin-test}/$suite-$key
mkdir -p "$cache/archives/partial"
exec 9>"$cache/lock"
flock 9

made="$cache/root/.tamblin-clean-root"
if [[ -f $made && -n $(find "$made" -mtime -7) ]]; then
  :
else
  rm -rf "$cache/root"
  started=$SECONDS
  echo "clean_root.sh: debootstrap $suite from $mirror (once a week)" >&2
  debootstrap --variant=minbase --include=ca-certificates --cache-dir="$cache/archives" \
    "$suite" "$cache/root.new" "$mirror" > "$cache/debootstrap.log" 2>&1 \
    || { tail -n 20 "$cache/debootstrap.log" >&2; exit 1; }
  rm -rf "$cache/root.new/var/cache/apt/archives"/*.deb
  mv "$cache/root.new" "$cache/root"
  date -u +%FT%TZ > "$made"
  echo "clean_root.sh: debootstrap took $((SECONDS - started)) s" >&2
fi

# A fresh look at the mirror, inside a private mount namespace so nothing
# stays mounted.
printf '%s\n' "$sources" | sed '/^# mirror: /d' > "$cache/root/etc/apt/sources.list.d/debian.sources"
rm -f "$cache/root/etc/apt/sources.list"
cp /etc/resolv.conf "$cache/root/etc/resolv.conf"
unshare --mount --propagation private bash -euo pipefail -c '
  root=$1 archives=$2
  mount -t proc proc "$root/proc"
  mount --bind "$archives" "$root/var/cache/apt/archives"
  chroot "$root" apt-get update -qq
  # debootstrap takes the main suite only: bring in the updates and security
  # fixes, as an installed system has them.
  DEBIAN_FRONTEND=noninteractive chroot "$root" apt-get upgrade -y -qq >/dev/null
' refresh "$cache/root" "$cache/archives" >&2
echo "$cache"
