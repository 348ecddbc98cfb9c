#!/usr/bin/env bash
# Builds the KRS6X.vst3 bundle with a CMake preset (default: release) and installs it into ~/.vst3,
# replacing an earlier copy. Usage: tools/install-vst3.sh [preset]
set -euo pipefail
cd "$(dirname "$0")/.."

preset="${1:-release}"
case "${preset}" in
    release) config=Release ;;
    tsan) config=RelWithDebInfo ;;
    *) config=Debug ;;
esac

export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
cmake --preset "${preset}" >/dev/null
cmake --build --preset "${preset}" --target KRS6X_VST3

bundle="build/${preset}/KRS6X_artefacts/${config}/VST3/KRS6X.vst3"
if [[ ! -d "${bundle}" ]]; then
    echo "install-vst3: no bundle at ${bundle}" >&2
    exit 1
fi

destination="${HOME}/.vst3"
mkdir -p "${destination}"
rm -rf "${destination}/KRS6X.vst3"
cp -R "${bundle}" "${destination}/"
echo "installed ${destination}/KRS6X.vst3"
