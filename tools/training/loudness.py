#!/usr/bin/python3
"""Loudness matching of the six characters.

Typical material (speech and music mixes, 30 s, no level automation) is set to a model-input
loudness of -18 LUFS (about what a -20 LUFS programme gives at "predrive" 0.45; the default 0.32
gives -21). For each character the makeup gain is solved so that

    loudness(teacher output) + post-gain offset of its drive type == input loudness,

i.e. STA_REL6 (offset 0) is loudness-neutral and the others land on the same level after the
plug-in's fixed offsets. Loudness is ungated BS.1770 K-weighted mean square (LUFS).
Run:  python3 loudness.py           (solve and print)
      python3 loudness.py --check   (print figures for the makeup gains in teacher.py)
"""
import sys

import numpy as np
from scipy.signal import lfilter

import material
import teacher

K1 = ([1.53512485958697, -2.69169618940638, 1.19839281085285], [1.0, -1.69065929318241, 0.73248077421585])
K2 = ([1.0, -2.0, 1.0], [1.0, -1.99004745483398, 0.99007225036621])


def lufs(x):
    y = lfilter(*K1, np.asarray(x, dtype=np.float64))
    y = lfilter(*K2, y)
    return -0.691 + 10 * np.log10(np.mean(y * y) + 1e-30)


def typical_material(level_lufs=-18.0, seconds=30, seed=77):
    rng = np.random.default_rng(seed)
    pool = material.SpeechPool(rng, material.VAL_VOICES, material.VAL_VARIANTS, material.VAL_TEXT, 6)
    parts = []
    for i in range(int(seconds / 3)):
        kind = ["speech", "mix", "drums", "chords", "speechmix"][i % 5]
        d = 3.0
        if kind == "speech":
            y = pool.take(rng, d)
        elif kind == "drums":
            y = material.drums(rng, d)
        elif kind == "chords":
            y = material.chords(rng, d) + 0.5 * material.bass(rng, d)
        elif kind == "mix":
            y = material.drums(rng, d) + 0.7 * material.bass(rng, d) + 0.4 * material.chords(rng, d)
        else:
            y = pool.take(rng, d) + 0.2 * material.drums(rng, d)
        y = y * 10 ** ((level_lufs - lufs(y)) / 20)
        parts.append(y)
    return np.concatenate(parts)


def solve(name, x, target):
    lo, hi = -12.0, 24.0
    off = teacher.POST_GAIN_OFFSET_DB[name]
    for _ in range(14):
        m = 0.5 * (lo + hi)
        lvl = lufs(teacher.run(x, teacher.params(name, m))) + off
        if lvl < target:
            lo = m
        else:
            hi = m
    return round(0.5 * (lo + hi), 2)


def main():
    x = typical_material()
    lin = lufs(x)
    print(f"input loudness {lin:.2f} LUFS, peak {20 * np.log10(np.max(np.abs(x))):.1f} dBFS")
    check = "--check" in sys.argv
    makeup = {}
    for name in teacher.MODEL_NAMES:
        m = makeup[name] = teacher.MAKEUP_DB[name] if check else solve(name, x, lin)
        y = teacher.run(x, teacher.params(name, m))
        lo = lufs(y)
        off = teacher.POST_GAIN_OFFSET_DB[name]
        print(f"{name}: makeup {m:6.2f} dB  out {lo:7.2f} LUFS  offset {off:5.1f}  out+offset {lo + off:7.2f} LUFS"
              f"  peak out {20 * np.log10(np.max(np.abs(y))):5.1f} dBFS")
    # Same makeup gains at a quieter and a hotter input, to show how the match holds.
    for lvl in (-30.0, -8.0):
        xs = x * 10 ** ((lvl - lin) / 20)
        figs = [lufs(teacher.run(xs, teacher.params(n, makeup[n])))
                + teacher.POST_GAIN_OFFSET_DB[n] for n in teacher.MODEL_NAMES]
        print(f"at {lvl:.0f} LUFS in: out+offset " + "  ".join(f"{n[-4:]} {f:6.2f}" for n, f in
                                                                zip(teacher.MODEL_NAMES, figs)))


if __name__ == "__main__":
    main()
