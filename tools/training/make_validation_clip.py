#!/usr/bin/python3
"""Write the held-out clip for the engine's model-quality test and each teacher's output for it.

tests/data/models/validation_input.f32 and validation_STA_RELn.f32: raw little-endian float32,
mono, 48 kHz; the teacher runs from rest, as the engine's network does after a reset.
"""
import os

import numpy as np

import common
import material
import teacher


def main():
    out = os.path.join(common.REPO, "tests", "data", "models")
    os.makedirs(out, exist_ok=True)
    x = material.validation_clip()
    x.astype("<f4").tofile(os.path.join(out, "validation_input.f32"))
    for name in teacher.MODEL_NAMES:
        y = teacher.run(x, teacher.params(name)).astype("<f4")
        y.tofile(os.path.join(out, f"validation_{name}.f32"))
    print(f"{len(x)} samples ({len(x) / material.FS:.2f} s), peak {20 * np.log10(np.max(np.abs(x))):.1f} dBFS")


if __name__ == "__main__":
    main()
