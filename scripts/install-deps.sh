#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the
# project needs. Runs as root with no input; installs only what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libwxgtk3.2-dev
  zlib1g-dev libjpeg62-turbo-dev libpng-dev libtiff-dev libgif-dev libopenjp2-7-dev
  libfreetype-dev libfontconfig-dev libcurl4-openssl-dev
  fonts-nanum fonts-liberation fonts-dejavu-core fonts-noto-cjk fonts-unifont xfonts-terminus
  libx11-dev libxtst-dev xvfb xauth x11-utils imagemagick xdotool xclip openbox
  python3 python3-pil
  lrzsz socat faketime unrtf
  libcrypt-dev
  desktop-file-utils shared-mime-info
  dosfstools mtools
  iproute2
  libxml2-dev nlohmann-json3-dev
  poppler-utils ghostscript
  openssl
  libgtk-3-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
