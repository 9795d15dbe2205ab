#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds, runs and tests with, when any is missing.
# Sourced by ./run and ./test; uses sudo when not root.
set -euo pipefail

VEK_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang
  qtbase5-dev qtdeclarative5-dev qml-module-qtquick2 qml-module-qtquick-controls
  qml-module-qtquick-dialogs qml-module-qtgraphicaleffects qml-module-qtquick-layouts
  qml-module-qtquick-window2 qml-module-qttest qml-module-qt-labs-settings libqt5svg5-dev
  xvfb xauth x11-utils libegl-dev libopengl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  ffmpeg libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libsdl2-dev libfftw3-dev libssl-dev libcurl4-openssl-dev libstb-dev libmysofa-dev
  libgtest-dev libgmock-dev libbenchmark-dev fonts-lato librsvg2-bin openssl python3
)

vek_install_deps() {
  local missing=()
  local pkg
  for pkg in "${VEK_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
