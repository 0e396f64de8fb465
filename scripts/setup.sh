#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with. Idempotent.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-image-formats-plugins
  libsqlite3-dev libicu-dev libcurl4-openssl-dev nlohmann-json3-dev libheif-dev
  libx11-dev libxcb1-dev libxcb-xtest0-dev libxtst-dev libatspi2.0-dev at-spi2-core dbus dbus-x11
  libsodium-dev libarchive-dev openssl fonts-noto-color-emoji fonts-dejavu-core
  libgtest-dev libgmock-dev libcpp-httplib-dev zlib1g-dev
  fonts-wqy-microhei
  clang libclang-rt-14-dev llvm
  xvfb openbox xdotool xclip trayer imagemagick
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
