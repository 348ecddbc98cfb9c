#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build and test KRS6X (run as root).
# --demo: also what the demo (tools/demo.sh) needs.
set -euo pipefail

packages=(
    cmake ninja-build g++ ccache pkg-config git
    juce-modules-source nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-format
    # Preset dialog and editor tests: a virtual X display and XTest pointer input. Fuzz targets:
    # clang with libFuzzer.
    xvfb xauth libx11-dev libxtst-dev clang libclang-rt-14-dev
)

# What tools/demo.sh needs on top (speech and the demo clip generator); tests and CI do without.
demo_packages=(espeak-ng python3 python3-numpy python3-scipy)
if [[ "${1:-}" == "--demo" ]]; then
    packages+=("${demo_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
