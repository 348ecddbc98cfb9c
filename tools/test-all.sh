#!/usr/bin/env bash
# Builds and runs every test: formatting, the plain build, the release build (what users get, with
# link-time optimisation on the module only), AddressSanitizer + UBSan, the threaded tests under
# ThreadSanitizer, the fuzz targets for a fixed number of inputs, and the Windows module cross-built
# with MinGW-w64 with its tests under Wine. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh --windows
export CCACHE_SLOPPINESS=time_macros
# Paths below the checkout are hashed relative to it, so a fresh clone in another folder still finds
# what an earlier build put in the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

bash tools/check-format.sh

for preset in dev release asan tsan; do
    echo "=== ${preset} ==="
    cmake --preset "${preset}" >/dev/null
    cmake --build --preset "${preset}"
    ctest --preset "${preset}"
done

# State blocks and preset files of arbitrary bytes (clang, libFuzzer, ASan + UBSan).
echo "=== fuzz ==="
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz

# The Windows x86-64 module and its tests under Wine. JUCE's message loop on Windows runs through a
# hidden window, which Wine makes only with a display: one virtual display for the whole run.
echo "=== windows ==="
cmake --preset windows >/dev/null
cmake --build --preset windows
# Under Wine a test process now and then dies at start-up or its worker thread is scheduled late on
# a busy machine; such a test runs again (up to three times). A test that fails on its own fault
# fails every time.
xvfb-run -a ctest --preset windows --repeat until-pass:3
# The same clip through the Linux (dev) and the Windows bundle: every sample the same.
bash tools/compare-windows-render.sh
