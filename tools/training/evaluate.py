#!/usr/bin/python3
"""Evaluate the model documents (resources/STA_RELn.json) against their teachers.

Per model, all from zero state:
  - ESR over the whole 90 s held-out set, run as one sequence;
  - ESR per band of input short-term level (RMS over 50 ms blocks): < -30, -30..-12, -12..0, > 0 dBFS;
  - step-down: 1 s at +6 dBFS then 1.5 s at -20 dBFS (tone mix and pink-ish noise), ESR over the
    1.5 s after the step (the release);
  - ESR on the committed clip tests/data/models/validation_input.f32 (what the engine test measures);
  - the idle DC after a loud burst followed by digital silence.

  python3 evaluate.py                  # every model document
  python3 evaluate.py --checkpoints    # the best checkpoints instead (before export)
  python3 evaluate.py STA_REL2 ...
"""
import os
import sys

import numpy as np
import torch

import common
import export
import material
import teacher

BANDS = [(-200, -30), (-30, -12), (-12, 0), (0, 100)]
BLOCK = 2400  # 50 ms


def run(model, x):
    t = torch.from_numpy(np.asarray(x, dtype=np.float32)).reshape(1, -1, 1)
    return common.run_long(model, t, chunk=48000)[0, :, 0].numpy().astype(np.float64)


def band_esr(x, y, t):
    n = len(x) // BLOCK * BLOCK
    lvl = 10 * np.log10(np.mean(x[:n].astype(np.float64).reshape(-1, BLOCK) ** 2, axis=1) + 1e-20)
    lvl = np.repeat(lvl, BLOCK)
    out = []
    for lo, hi in BANDS:
        m = (lvl >= lo) & (lvl < hi)
        out.append((common.esr(y[:n][m], t[:n][m]) if np.sum(m) > 0 else float("nan"), np.sum(m) / material.FS))
    return out


def step_down_signal():
    rng = np.random.default_rng(99)
    fs = material.FS
    n1, n2 = fs, int(1.5 * fs)
    tt = np.arange(n1 + n2) / fs
    s = sum(np.sin(2 * np.pi * f * tt + rng.uniform(0, 6)) for f in (110.0, 440.0, 1760.0)) / 3
    s += 0.3 * material.noise(rng, (n1 + n2) / fs)
    s /= np.max(np.abs(s))
    g = np.where(np.arange(n1 + n2) < n1, 10 ** (6 / 20), 10 ** (-20 / 20))
    return (s * g).astype(np.float32), n1


def evaluate(name, model, val_x, clip_x):
    p = teacher.params(name)
    _, val_t = common.targets(name, "val")
    val_y = run(model, val_x)
    overall = common.esr(val_y, val_t)
    bands = band_esr(val_x, val_y, val_t)
    sx, n1 = step_down_signal()
    st = teacher.run(sx, p)
    sy = run(model, sx)
    step = common.esr(sy[n1:], st[n1:])
    clip_t = np.fromfile(os.path.join(common.REPO, "tests", "data", "models", f"validation_{name}.f32"), "<f4")
    clip = common.esr(run(model, clip_x), clip_t)
    burst = np.concatenate([sx[:n1], np.zeros(material.FS, np.float32)])
    idle = run(model, burst)[-material.FS // 2:]
    dc = 20 * np.log10(abs(np.mean(idle)) + 1e-12)
    return overall, bands, step, clip, dc


def main():
    torch.set_num_threads(1)
    torch.set_flush_denormal(True)
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    names = args or teacher.MODEL_NAMES
    use_ck = "--checkpoints" in sys.argv
    val_x = material.load("val")
    clip_x = np.fromfile(os.path.join(common.REPO, "tests", "data", "models", "validation_input.f32"), "<f4")
    head = " | ".join(f"{lo if lo > -200 else '':>4}..{hi if hi < 100 else '':<4}" for lo, hi in BANDS)
    print(f"| model | overall | {head} | step-down | clip | idle DC dBFS |")
    print("|---|---|" + "---|" * len(BANDS) + "---|---|---|")
    for name in names:
        model = common.ResidualLstm()
        if use_ck:
            b = export.best_checkpoint(name)
            if b is None:
                continue
            model.load_state_dict(b[1]["model"])
        else:
            common.load_document(model, common.resource_path(name))
        overall, bands, step, clip, dc = evaluate(name, model, val_x, clip_x)
        bs = " | ".join(f"{e:.4f}" for e, _ in bands)
        print(f"| {name} | {overall:.4f} | {bs} | {step:.4f} | {clip:.4f} | {dc:.1f} |", flush=True)
    print("band seconds of the held-out set: " + ", ".join(f"{s:.1f}" for s in
                                                         (x[1] for x in band_esr(val_x, val_x, val_x))))


if __name__ == "__main__":
    main()
