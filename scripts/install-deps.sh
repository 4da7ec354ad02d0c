#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the
# project needs. Runs as root with no input; installs only what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libwxgtk3.2-dev
  wx3.2-i18n
  zlib1g-dev libjpeg62-turbo-dev libpng-dev libtiff-dev libgif-dev libopenjp2-7-dev
  # Colour management: the ICC profiles pictures carry are applied through it.
  liblcms2-dev
  # The picture libraries' own decoders, which the picture tests hold our
  # readers against pixel for pixel.
  libopenjp2-tools libjpeg-turbo-progs libtiff-tools
  # PNG's reference decoder for the picture compile benchmark.
  netpbm
  libfreetype-dev libfontconfig-dev libcurl4-openssl-dev
  # The faces the program maps stored names to and offers in its face list,
  # each with its own bold and italic faces (DejaVu's oblique, condensed
  # and light faces are in -extra), the interface face for Japanese, and
  # the sources of the built-in digit sets.
  fonts-nanum fonts-liberation fonts-dejavu-core fonts-dejavu-extra fonts-noto-cjk fonts-unifont xfonts-terminus
  libx11-dev libxtst-dev xvfb xauth x11-utils imagemagick xdotool xclip openbox
  python3 python3-pil
  lrzsz socat faketime unrtf
  # The compile's flushes and renames are checked under strace.
  strace
  # The durable-compile benchmark holds the real flushes against a run
  # whose flushes are dropped.
  eatmydata
  libcrypt-dev
  desktop-file-utils shared-mime-info
  dosfstools mtools
  iproute2
  libxml2-dev nlohmann-json3-dev
  poppler-utils ghostscript
  openssl
  # SHA-256 of what the compile wrote, carried to the send.
  libssl-dev
  libgtk-3-dev
  # The toolkit's own catalogues (file sizes and stock texts in the interface
  # language), which the language tests read.
  libglib2.0-data
  locales
)

# The locales of the four interface languages: the toolkit's own dialogs
# (files, colours) read in the interface language only where the system
# has its locale.
LOCALES=(ko_KR.UTF-8 ja_JP.UTF-8 tr_TR.UTF-8 en_US.UTF-8)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
else
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# A locale counts as present when the C library can load it.
has_locale() { LC_ALL="$1" locale charmap 2>/dev/null | grep -qx 'UTF-8' && [ "$(LC_ALL="$1" locale 2>&1 >/dev/null)" = "" ]; }
absent=()
for l in "${LOCALES[@]}"; do has_locale "$l" || absent+=("$l"); done
if [ "${#absent[@]}" -eq 0 ]; then
  echo "install-deps: all locales present"
  exit 0
fi
for l in "${absent[@]}"; do
  # Uncomment the locale's line in /etc/locale.gen, or add it.
  if grep -Eq "^#? *${l//./\\.} UTF-8" /etc/locale.gen 2>/dev/null; then
    $SUDO sed -i -E "s/^# *(${l//./\\.} UTF-8)/\\1/" /etc/locale.gen
  else
    echo "$l UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
done
$SUDO locale-gen
