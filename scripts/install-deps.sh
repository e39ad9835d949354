#!/usr/bin/env bash
# Installs every Debian 12 package needed to build, run and test Kovela Sync.
# Usage: scripts/install-deps.sh [build|test]   (default: test, which is a superset of build)
set -euo pipefail

what=${1:-test}

build_pkgs=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-declarative-dev qt6-svg-dev libqt6svg6
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtqml-workerscript qml6-module-qtquick-templates
  libssl-dev libsecret-1-dev libsimdjson-dev
  qt6-translations-l10n qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools
  libx11-dev libxfixes-dev libxtst-dev libxi-dev libxrandr-dev libx11-xcb-dev libxcb1-dev libxcb-xfixes0-dev libxcb-screensaver0-dev
  libwayland-dev libwayland-bin qt6-wayland wayland-protocols libxkbcommon-dev plasma-wayland-protocols
)
test_pkgs=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xclip xdotool x11-utils x11-xserver-utils trayer tint2 openbox dunst xcompmgr python3-gi python3-dbus
  at-spi2-core gir1.2-atspi-2.0
  dbus dbus-x11 gnome-keyring libsecret-tools libglib2.0-bin
  python3 python3-cryptography openssl
  iproute2 procps psmisc curl time nftables tcpdump desktop-file-utils imagemagick systemd
  clang libclang-rt-14-dev
  dpkg-dev file lintian appstream debootstrap debian-archive-keyring
  chromium
  wayland-protocols sway xwayland wl-clipboard foot kwin-wayland mutter pipewire
)

pkgs=("${build_pkgs[@]}")
# Node.js (18 or later) and npm bundle the phone page's cipher library at build time and drive the
# browser test; a machine that already has them (from any source) keeps its own.
command -v node >/dev/null && command -v npm >/dev/null || pkgs+=(nodejs npm)
if [ "$what" = test ]; then
  pkgs+=("${test_pkgs[@]}")
fi

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
