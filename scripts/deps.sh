#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing).
set -euo pipefail
pkgs=(build-essential cmake ninja-build ccache pkg-config
      libgtest-dev libgmock-dev libbenchmark-dev
      qt6-base-dev qt6-base-dev-tools libqt6svg6-dev qt6-translations-l10n
      libfreeimage-dev libzip-dev zlib1g-dev
      clang libclang-rt-14-dev
      fonts-liberation xvfb xauth openbox xdotool wmctrl x11-utils x11-xserver-utils
      pgdbf python3-dbf libsqlite3-dev
      zip unzip poppler-utils groff)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
