#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build and test KRS6X (run as root).
# --demo: also what the demo (tools/demo.sh) needs. --windows: also the MinGW-w64 cross compiler,
# Wine, and Debian's source packages (deb-src) for the static MinGW libraries.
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
# The Windows module: cross compiler, zlib for MinGW, Wine to run its tests, dpkg-dev for apt-get source.
windows_packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine wine64 dpkg-dev)
windows=0
for option in "$@"; do
    case "${option}" in
        --demo) packages+=("${demo_packages[@]}") ;;
        --windows) packages+=("${windows_packages[@]}"); windows=1 ;;
        *) echo "install-deps: unknown option ${option}" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# tools/build-mingw-deps.sh builds libjpeg and libpng from Debian's source packages.
if ((windows)) && [[ -z "$(apt-cache showsrc libpng1.6 2>/dev/null)" ]]; then
    sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
        >/etc/apt/sources.list.d/krs6x-deb-src.sources
    apt-get update -qq
fi
