#!/usr/bin/env bash
# The apt repository test (tests/packaging/test_apt.py), in two halves:
#   outside the sandbox, with the Debian mirror in reach: the clean root (made
#   once a week, see clean_root.sh), the two packages the test publishes (the
#   older release as 1.0.0, this build as its own version), and the packages
#   they depend on, downloaded once into the clean root's cache;
#   inside the sandbox, with only the stand-in in reach: the test itself.
# Usage: apt_test.sh BUILD OLDER_PROGRAM
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_root=$(cd "$here/../.." && pwd)
build=$1 older=$2

started=$SECONDS
cache=$("$here/clean_root.sh")
echo "apt_test: clean root ready in $((SECONDS - started)) s: $cache" >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/tamblin-apt-test.XXXXXX")
# The test's own packages do not stay in the shared package cache.
trap 'rm -rf "$work"; rm -f "$cache"/archives/tamblin_*.deb' EXIT
for release in newer older; do
  DESTDIR=$work/$release cmake --install "$build" --prefix /usr --strip >/dev/null
  DESTDIR=$work/$release cmake --install "$build" --prefix /usr --component package >/dev/null
done
program=$work/older/usr/libexec/tamblin/tamblin
cp "$older" "$program"
strip --strip-unneeded "$program"
python3 "$source_root/scripts/build_deb.py" --build "$build" --staged "$work/older" --out "$work/debs" --version 1.0.0 >/dev/null
python3 "$source_root/scripts/build_deb.py" --build "$build" --staged "$work/newer" --out "$work/debs" >/dev/null

# What the packages depend on and recommend, from the mirror into the cache
# (only what is missing there is downloaded), in a throwaway layer over the
# clean root.
started=$SECONDS
unshare --mount --propagation private bash -euo pipefail -c '
  cache=$1 work=$2
  mkdir -p "$work/layer/upper" "$work/layer/work" "$work/layer/root"
  mount -t overlay overlay -o "lowerdir=$cache/root,upperdir=$work/layer/upper,workdir=$work/layer/work" "$work/layer/root"
  root=$work/layer/root
  mount -t proc proc "$root/proc"
  mount --bind "$cache/archives" "$root/var/cache/apt/archives"
  mkdir -p "$root/tmp/debs"
  mount --bind "$work/debs" "$root/tmp/debs"
  for deb in "$root"/tmp/debs/*.deb; do
    DEBIAN_FRONTEND=noninteractive chroot "$root" apt-get install -y -qq --download-only "/tmp/debs/${deb##*/}" >/dev/null
  done
' download "$cache" "$work" >&2
rm -rf "$work/layer"
echo "apt_test: dependencies in the cache after $((SECONDS - started)) s" >&2

status=0
"$source_root/tests/support/sandbox.sh" --domain "${TAMBLIN_SERVICE_DOMAIN:-tamblin.app}" -- \
  env "PYTHONPATH=$source_root/tests:$here" \
      "TAMBLIN_CLEAN_ROOT=$cache/root" "TAMBLIN_APT_ARCHIVES=$cache/archives" \
      "TAMBLIN_DEBS=$work/debs" "TAMBLIN_NEWER_TREE=$work/newer" "TAMBLIN_SOURCE=$source_root" \
      "TAMBLIN_RELEASE_BUILD=$build" \
  python3 -m unittest -v test_apt || status=$?
exit "$status"
