#!/usr/bin/env bash
# Adds Debian packages to Tamblin's apt repository and signs it again.
# Usage: apt_repo.sh DIR URL PACKAGE.deb...
#   DIR  the repository (made if missing); publish it as it is at URL
#   URL  where apt will find DIR, for the sources file written beside it
# The signing key: TAMBLIN_APT_KEY names it (a key id or fingerprint) in the
# caller's GnuPG home ($GNUPGHOME, else ~/.gnupg). Writes
#   pool/main/t/tamblin/*.deb                    every version added so far
#   dists/stable/main/binary-<arch>/Packages(.gz)
#   dists/stable/Release, InRelease (signed inline), Release.gpg (detached)
#   tamblin-archive-keyring.gpg                  the public key, for signed-by
#   tamblin.sources                              the deb822 source for users
set -euo pipefail
if (($# < 3)); then
  echo "usage: apt_repo.sh DIR URL PACKAGE.deb..." >&2
  exit 2
fi
repo=$1 url=${2%/} && shift 2
key=${TAMBLIN_APT_KEY:-}
if [[ -z $key ]]; then
  echo "apt_repo.sh: set TAMBLIN_APT_KEY to the signing key's id or fingerprint" >&2
  exit 1
fi
if ! gpg --batch --list-secret-keys "$key" >/dev/null 2>&1; then
  echo "apt_repo.sh: no secret key '$key' in ${GNUPGHOME:-~/.gnupg}" >&2
  exit 1
fi

arch=$(dpkg --print-architecture)
pool=pool/main/t/tamblin
index=dists/stable/main/binary-$arch
mkdir -p "$repo/$pool" "$repo/$index"
for package in "$@"; do
  [[ $(dpkg-deb --field "$package" Package) == tamblin ]] || { echo "apt_repo.sh: $package is not tamblin" >&2; exit 1; }
  cp "$package" "$repo/$pool/"
done

cd "$repo"
apt-ftparchive packages "$pool" > "$index/Packages"
gzip -9nc "$index/Packages" > "$index/Packages.gz"
release=(
  -o APT::FTPArchive::Release::Origin=Tamblin
  -o APT::FTPArchive::Release::Label=Tamblin
  -o APT::FTPArchive::Release::Suite=stable
  -o APT::FTPArchive::Release::Codename=stable
  -o APT::FTPArchive::Release::Architectures="$arch"
  -o APT::FTPArchive::Release::Components=main
  -o APT::FTPArchive::Release::Description="Tamblin Desktop"
)
rm -f dists/stable/Release dists/stable/InRelease dists/stable/Release.gpg
apt-ftparchive "${release[@]}" release dists/stable > dists/stable/Release.new
mv dists/stable/Release.new dists/stable/Release
gpg --batch --yes --local-user "$key" --digest-algo SHA512 --clearsign \
  -o dists/stable/InRelease dists/stable/Release
gpg --batch --yes --local-user "$key" --digest-algo SHA512 --armor --detach-sign \
  -o dists/stable/Release.gpg dists/stable/Release
gpg --batch --yes --export-options export-minimal --export "$key" > tamblin-archive-keyring.gpg
cat > tamblin.sources <<SOURCES
Types: deb
URIs: $url
Suites: stable
Components: main
Architectures: $arch
Signed-By: /usr/share/keyrings/tamblin-archive-keyring.gpg
SOURCES
echo "$PWD"
