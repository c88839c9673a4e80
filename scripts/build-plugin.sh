#!/usr/bin/env bash
# Installs the build dependencies, builds TALVO.vst3 in Release and installs it into the
# user's VST3 folder (~/.vst3).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target TALVO_VST3 --parallel "$(nproc)"

bundle="$build/TALVO_artefacts/Release/VST3/TALVO.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/TALVO.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/TALVO.vst3"
