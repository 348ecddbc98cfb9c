#!/usr/bin/env bash
# Builds the Windows x86-64 KRS6X.vst3 on this Linux machine (MinGW-w64, the `windows` preset) and
# puts the bundle, with its module stripped, into one folder: copy that KRS6X.vst3 folder into
# C:\Program Files\Common Files\VST3 on the Windows machine.
# Usage: tools/build-windows-vst3.sh [output folder] (default: build/windows-vst3)
set -euo pipefail
cd "$(dirname "$0")/.."

output="${1:-build/windows-vst3}"

export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
cmake --preset windows >/dev/null
cmake --build --preset windows --target KRS6X_VST3

bundle="build/windows/KRS6X_artefacts/Release/VST3/KRS6X.vst3"
module="${bundle}/Contents/x86_64-win/KRS6X.vst3"
if [[ ! -f "${module}" ]]; then
    echo "build-windows-vst3: no module at ${module}" >&2
    exit 1
fi

mkdir -p "${output}"
rm -rf "${output}/KRS6X.vst3"
cp -R "${bundle}" "${output}/"
x86_64-w64-mingw32-strip --strip-unneeded "${output}/KRS6X.vst3/Contents/x86_64-win/KRS6X.vst3"
echo "built ${output}/KRS6X.vst3 ($(stat -c %s "${output}/KRS6X.vst3/Contents/x86_64-win/KRS6X.vst3") bytes):" \
    "copy it into C:\\Program Files\\Common Files\\VST3"
