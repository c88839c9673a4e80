#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build TALVO and run its tests (the
# editor tests that embed the plug-in's views run on a virtual X display: xvfb; they drive
# the editor with real input through XTest, some of them under a window manager: openbox;
# the tests that save under a host-wide decimal-comma locale need the German locale, made
# with `locales`). The fonts are the system fonts the tests of user text draw with: an outline
# font with emoji (Symbola), a colour emoji font that must be passed over, and a Japanese font
# beyond the embedded subset.
set -euo pipefail
"$(dirname "${BASH_SOURCE[0]}")/apt-install-missing.sh" \
  build-essential cmake ninja-build pkg-config \
  juce-modules-source juce-tools \
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev \
  libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev \
  libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libcurl4-gnutls-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  xvfb libxtst-dev openbox locales \
  fonts-dejavu-core fonts-symbola fonts-noto-color-emoji fonts-ipafont-gothic

# de_DE.UTF-8 writes numbers with a decimal comma. Debian lists it, commented out, in
# /etc/locale.gen; locale-gen builds the locales listed there.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  if grep -q '^# *de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi
