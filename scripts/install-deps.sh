#!/usr/bin/env bash
# Installs every Debian package Tamblin needs to build, test and benchmark.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config ccache
  libgtk-4-dev libwebkitgtk-6.0-dev libegl-dev libx11-dev libwayland-dev
  # the window export for dialogs on Wayland: the protocol and its scanner
  wayland-protocols libwayland-bin
  libcurl4-openssl-dev libsodium-dev nlohmann-json3-dev
  libarchive-dev libbrotli-dev brotli
  libgtest-dev
  # the launcher word in the fonts Linux desktops stand in with for Inter
  fonts-inter fonts-dejavu-core fonts-noto-core fonts-cantarell fonts-liberation2
  # fuzzing and sanitizer builds (libstdc++ 12's std::expected needs clang 19 or later)
  clang-19 libclang-rt-19-dev
  # tests: virtual display, session bus, input, screenshots, TLS, namespaces
  xvfb xauth xdotool x11-utils dbus-x11 imagemagick openssl iproute2 util-linux
  python3 python3-gi minisign ca-certificates curl
  # tests of the window's tools: printed PDFs read back, the English dictionary
  poppler-utils hunspell-en-us
  # voice input: the engine's capture and recording (MediaRecorder) run on GStreamer
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  # tests of the tray: a real StatusNotifierWatcher (Debian's status-notifier-watcher)
  haskell-status-notifier-item-utils
  # tests on real desktops, each started headless (ctest -L desktop): GNOME 43
  # (its notification service runs on gjs) with GNOME's portal; KDE Plasma 5.27:
  # KWin, kded's tray watcher, KDE's portal, kglobalaccel and spectacle; sway with
  # swaybar and the GTK portal; dunst for notifications, grim and wtype
  gnome-shell mutter gjs xdg-desktop-portal xdg-desktop-portal-gnome
  kwin-wayland plasma-workspace kde-cli-tools qtwayland5 xdg-desktop-portal-kde kde-spectacle
  sway xdg-desktop-portal-gtk dunst grim wtype
  # release: icons drawn at package time, and the validators of its metadata
  librsvg2-bin desktop-file-utils appstream
  # the Debian package and the apt repository: their tools, the package's
  # checker, and the clean Debian root the repository test installs into
  dpkg-dev apt-utils gnupg lintian debootstrap
  # benchmarks: the peers of the start-up bench (the GTK 3 engine's
  # MiniBrowser ships in libwebkit2gtk-4.1-0; the 6.0 one in the build deps),
  # Chromium and the NSS tool that makes it trust the sandbox's CA
  time libwebkit2gtk-4.1-0 chromium libnss3-tools
  # translations: the catalogues' tools, the locales the window is tested
  # in, and the accessibility bus with the client its test reads it through
  gettext locales at-spi2-core gir1.2-atspi-2.0
)

# The languages the window is tested in (the locales package only brings
# their sources). Generated once; root only, as in CI.
generate_locales() {
  local wanted
  for wanted in en_US de_DE fr_FR; do
    locale -a 2>/dev/null | grep -qx "${wanted}.utf8" && continue
    [[ $(id -u) -eq 0 ]] || { echo "install-deps: run as root to generate ${wanted}.UTF-8" >&2; continue; }
    localedef -i "$wanted" -c -f UTF-8 "${wanted}.UTF-8"
  done
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  generate_locales
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
generate_locales
