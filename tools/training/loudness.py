#!/usr/bin/python3
"""Loudness of the whole plug-in at its default settings, and the teachers' output gains.

Typical programme material (speech, drums, music mixes, 30 s) at -18 LUFS plug-in input runs
through the chain as the plug-in has it by default (predrive 0.32, post gain 0 dB, mix 100 %;
chain.py): drive 0.8, the teacher, HP35, trim 0.2, LP20k and the post gain (+9 dB plus the drive
type's offset). Each teacher's output gain (teacher.OUTPUT_DB) is solved so that the plug-in's
output loudness equals its input loudness; the gain is linear and after everything that is not,
so one step solves it exactly. Loudness is BS.1770 integrated (K-weighting, 400 ms blocks with
75 % overlap, -70 LUFS absolute and -10 LU relative gates).
Run:  python3 loudness.py           (solve and print; copy the figures into teacher.OUTPUT_DB)
      python3 loudness.py --check   (the figures for teacher.py as it is, on other material too)
      python3 loudness.py --files dry.wav render.wav ...   (loudness of 48 kHz WAV files)
"""
import sys

import numpy as np
from scipy.signal import lfilter

import chain
import material
import teacher

K1 = ([1.53512485958697, -2.69169618940638, 1.19839281085285], [1.0, -1.69065929318241, 0.73248077421585])
K2 = ([1.0, -2.0, 1.0], [1.0, -1.99004745483398, 0.99007225036621])


def lufs(x):
    """BS.1770 integrated loudness at 48 kHz (LUFS) of a mono signal, or of channels as rows."""
    y = lfilter(*K2, lfilter(*K1, np.asarray(x, dtype=np.float64)))
    block, hop = 19200, 4800
    p = y * y if y.ndim == 1 else np.sum(y * y, axis=0)  # channel powers add (front channels)
    if len(p) < block:
        return -0.691 + 10 * np.log10(np.mean(p) + 1e-30)
    c = np.concatenate([[0.0], np.cumsum(p)])
    starts = np.arange(0, len(p) - block + 1, hop)
    z = (c[starts + block] - c[starts]) / block
    lk = -0.691 + 10 * np.log10(z + 1e-30)
    z = z[lk > -70.0]
    if len(z) == 0:
        return -200.0
    rel = -0.691 + 10 * np.log10(np.mean(z)) - 10.0
    z = z[-0.691 + 10 * np.log10(z) > rel]
    return -0.691 + 10 * np.log10(np.mean(z))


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
        parts.append(y)
    x = np.concatenate(parts)
    return x * 10 ** ((level_lufs - lufs(x)) / 20)


def chain_loudness(name, x, out_db=None):
    return lufs(chain.run(x, name, chain.teacher_model(name, out_db=out_db)))


def solve(name, x):
    return round(lufs(x) - chain_loudness(name, x, out_db=0.0), 2)


def files(paths):
    from scipy.io import wavfile
    for path in paths:
        sr, d = wavfile.read(path)
        if d.dtype.kind in "iu":
            d = d.astype(np.float64) / float(np.iinfo(d.dtype).max + 1)
        assert sr == 48000, (path, sr)
        print(f"{lufs(np.asarray(d, np.float64).T):7.2f} LUFS  {path}")


def main():
    if "--files" in sys.argv:
        files(sys.argv[sys.argv.index("--files") + 1:])
        return
    x = typical_material()
    print(f"input loudness {lufs(x):.2f} LUFS, peak {20 * np.log10(np.max(np.abs(x))):.1f} dBFS, "
          f"model input {lufs(chain.model_input(x)):.2f} LUFS")
    check = "--check" in sys.argv
    gains = {}
    for name in teacher.MODEL_NAMES:
        g = gains[name] = teacher.OUTPUT_DB[name] if check else solve(name, x)
        out = chain_loudness(name, x, g)
        m = teacher.run(chain.model_input(x), teacher.params(name, out_db=g))
        print(f"{name}: output gain {g:6.2f} dB  plug-in out {out:7.2f} LUFS  model out peak "
              f"{20 * np.log10(np.max(np.abs(m))):5.1f} dBFS")
    if not check:
        print("OUTPUT_DB = {" + ", ".join(f'"{n}": {gains[n]}' for n in teacher.MODEL_NAMES) + "}")
    # Other material, and quieter and hotter input, with the same gains.
    other = typical_material(seed=78)
    for lvl in (-18.0, -30.0, -8.0):
        xs = other * 10 ** ((lvl + 18.0) / 20)
        figs = [chain_loudness(n, xs, gains[n]) - lvl for n in teacher.MODEL_NAMES]
        print(f"other material at {lvl:.0f} LUFS in: out - in " +
              "  ".join(f"{n[-4:]} {f:+6.2f}" for n, f in zip(teacher.MODEL_NAMES, figs)))


if __name__ == "__main__":
    main()
