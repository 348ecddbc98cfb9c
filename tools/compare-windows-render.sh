#!/usr/bin/env bash
# Renders one clip through the Linux bundle and through the Windows bundle (krs-render.exe under
# Wine), once per drive type, and fails unless every Windows render equals the Linux one sample for
# sample; on a difference it prints the largest one. Needs the dev and windows builds.
# Usage: tools/compare-windows-render.sh [input WAV] (default: a generated clip)
set -euo pipefail
cd "$(dirname "$0")/.."

linux_render=build/dev/tools/render-host/krs-render
linux_bundle=build/dev/KRS6X_artefacts/Debug/VST3/KRS6X.vst3
windows_render=build/windows/tools/render-host/krs-render.exe
windows_bundle=build/windows/KRS6X_artefacts/Release/VST3/KRS6X.vst3
for f in "${linux_render}" "${linux_bundle}" "${windows_render}" "${windows_bundle}"; do
    [[ -e "${f}" ]] || { echo "compare-windows-render: ${f} is missing (build dev and windows first)" >&2; exit 1; }
done

work="build/windows-render-comparison"
rm -rf "${work}"
mkdir -p "${work}/linux" "${work}/windows"
input="${1:-}"
if [[ -z "${input}" ]]; then
    input="${work}/clip.wav"
    # 12 s of stereo 48 kHz: a swept tone with level swells and noise, 16-bit. Deterministic.
    python3 - "${input}" <<'PY'
import math, random, struct, sys, wave
rate, seconds = 48000, 12
rng = random.Random(6)
frames = bytearray()
n = rate * seconds
for i in range(n):
    t = i / rate
    swell = 0.5 - 0.5 * math.cos(2 * math.pi * t / 3)
    level = 10 ** ((-36 + 35 * swell) / 20)
    left = level * (0.8 * math.sin(2 * math.pi * 60 * (150 ** (i / n)) * t) + 0.2 * (rng.random() * 2 - 1))
    right = level * (0.8 * math.sin(2 * math.pi * 90 * t) + 0.2 * (rng.random() * 2 - 1))
    frames += struct.pack("<hh", int(max(-1, min(1, left)) * 32767), int(max(-1, min(1, right)) * 32767))
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(bytes(frames))
PY
fi

# The plug-in writes its model files into the documents folder: each render gets its own.
mkdir -p "${work}/linux-home" "${work}/windows-documents"
HOME="$(pwd)/${work}/linux-home" "${linux_render}" --plugin "${linux_bundle}" --input "${input}" \
    --output-dir "${work}/linux" --drive-type all >/dev/null 2>&1
KRS6X_DOCUMENTS="Z:$(pwd)/${work}/windows-documents" bash tools/wine-run.sh "${windows_render}" \
    --plugin "${windows_bundle}" --input "${input}" --output-dir "${work}/windows" --drive-type all >/dev/null 2>&1

python3 - "${work}" <<'PY'
import pathlib, struct, sys
def samples(path):
    data = path.read_bytes()
    position, channels, bits, fmt = 12, 0, 0, 0
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack_from("<I", data, position + 4)[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            fmt, channels = struct.unpack_from("<HH", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
        elif chunk == b"data":
            if bits != 32:
                sys.exit(f"{path}: {bits}-bit data, expected 32-bit float")
            return struct.unpack(f"<{len(body) // 4}f", body)
        position += 8 + size + (size & 1)
    sys.exit(f"{path}: no data chunk")
work = pathlib.Path(sys.argv[1])
linux_files = sorted((work / "linux").glob("*.wav"))
if not linux_files:
    sys.exit("no Linux renders")
failed = False
for linux in linux_files:
    windows = work / "windows" / linux.name
    if not windows.exists():
        sys.exit(f"no Windows render {windows.name}")
    a, b = samples(linux), samples(windows)
    if len(a) != len(b):
        sys.exit(f"{linux.name}: {len(a)} samples on Linux, {len(b)} on Windows")
    largest = max(abs(x - y) for x, y in zip(a, b))
    differing = sum(1 for x, y in zip(a, b) if x != y)
    print(f"{linux.name}: {len(a)} samples, {differing} differ, largest difference {largest:.3g}")
    failed = failed or differing != 0
sys.exit(1 if failed else 0)
PY
