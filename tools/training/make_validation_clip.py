#!/usr/bin/python3
"""Write the held-out clip for the engine's model-quality test and each teacher's output for it.

tests/data/models/validation_input.f32 and validation_STA_RELn.f32: raw little-endian float32,
mono, 48 kHz; the teacher runs from rest, as the engine's network does after a reset. Each model's
teacher is the one its committed document imitates (common.document_params). The clip
opens with silence, so the output of a network started from its reset state is seen before any
signal arrives.
"""
import os

import numpy as np

import common
import material
import teacher

LEAD_IN_SECONDS = 0.25


def validation_clip():
    """~2.7 s: silence, quiet speech, loud speech, drums, then a 26 dB step-down for release."""
    rng = np.random.default_rng(4242)
    pool = material.SpeechPool(rng, material.VAL_VOICES, material.VAL_VARIANTS, material.VAL_TEXT, 3)

    def norm(y, peak_db):
        return y / (np.max(np.abs(y)) + 1e-12) * 10 ** (peak_db / 20)

    fs = material.FS
    parts = [np.zeros(int(LEAD_IN_SECONDS * fs)),
             norm(pool.take(rng, 0.5), -32),  # quiet speech
             norm(pool.take(rng, 0.6), 6),    # loud speech
             norm(material.drums(rng, 0.5), 0)]
    n = int(0.85 * fs)
    t = np.arange(n) / fs
    step = np.where(t < 0.25, 10 ** (8 / 20), 10 ** (-18 / 20))
    parts.append(step * np.sin(2 * np.pi * 220 * t) * 0.9)
    return np.concatenate(parts).astype(np.float32)


def main():
    out = os.path.join(common.REPO, "tests", "data", "models")
    os.makedirs(out, exist_ok=True)
    x = validation_clip()
    x.astype("<f4").tofile(os.path.join(out, "validation_input.f32"))
    for name in teacher.MODEL_NAMES:
        y = teacher.run(x, common.document_params(name)).astype("<f4")
        y.tofile(os.path.join(out, f"validation_{name}.f32"))
    print(f"{len(x)} samples ({len(x) / material.FS:.2f} s), peak {20 * np.log10(np.max(np.abs(x))):.1f} dBFS")


if __name__ == "__main__":
    main()
