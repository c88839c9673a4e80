#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build TALVO and run its tests (the
# editor tests that embed the plug-in's views run on a virtual X display: xvfb; they drive
# the editor with real input through XTest, some of them under a window manager: openbox).
set -euo pipefail
"$(dirname "${BASH_SOURCE[0]}")/apt-install-missing.sh" \
  build-essential cmake ninja-build pkg-config \
  juce-modules-source juce-tools \
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev \
  libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev \
  libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libcurl4-gnutls-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  xvfb libxtst-dev openbox
