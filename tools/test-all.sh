#!/usr/bin/env bash
# Builds and runs every test: formatting, the plain build, AddressSanitizer + UBSan, and the
# threaded tests under ThreadSanitizer. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
export CCACHE_SLOPPINESS=time_macros

bash tools/check-format.sh

for preset in dev asan tsan; do
    echo "=== ${preset} ==="
    cmake --preset "${preset}" >/dev/null
    cmake --build --preset "${preset}"
    ctest --preset "${preset}"
done
