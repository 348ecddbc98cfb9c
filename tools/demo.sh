#!/usr/bin/env bash
# The first thing to run on a fresh Debian 12 machine (as root, no display needed): installs what
# the build needs, builds the release KRS6X.vst3 and the project's offline host, installs the
# plug-in into ~/.vst3, makes the demo clip (speech over a drum loop, made here, nothing downloaded)
# and renders it through the installed plug-in once per drive type. Prints where the files are.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

bash tools/install-deps.sh --demo
export CCACHE_SLOPPINESS=time_macros

echo "=== building the release KRS6X.vst3 and installing it into ~/.vst3 ==="
bash tools/install-vst3.sh release
installed="${HOME}/.vst3/KRS6X.vst3"

echo "=== building krs-render, the project's offline host ==="
cmake --build --preset release --target krs-render

echo "=== making the demo clip ==="
out="${root}/build/demo"
mkdir -p "${out}"
# Debian's own Python, which has numpy and scipy from the packages above.
python=/usr/bin/python3
[[ -x "${python}" ]] || python=python3
"${python}" tools/demo-clip/make-demo-clip.py --output "${out}/demo-clip.wav"

echo "=== rendering it through the installed plug-in, once per drive type ==="
build/release/tools/render-host/krs-render --plugin "${installed}" --input "${out}/demo-clip.wav" \
    --output-dir "${out}" --drive-type all

echo
echo "Listen: the dry clip is ${out}/demo-clip.wav, the six renders are ${out}/demo-clip-drive-type-{0..5}.wav"
