#!/usr/bin/python3
"""Teacher: a causal, zero-latency float64 model of an analogue dynamics-and-drive stage.

Signal flow per sample (all causal IIR, no look-ahead):

  x ──► RMS detector ──► level dB ──► soft-knee gain computer ──► gain reduction (dB)
  │     one-pole on x², time constant det_ms                      │
  │                                                               ▼
  │                                        one-pole smoothing in dB, attack_ms / release_ms
  │                                                               │
  └──────────────────────────► × 10^((gr + makeup_db)/20) ◄───────┘
                                   │
                                   ▼
             asymmetric saturation s(u) = (tanh(k(u+b)) - tanh(kb)) / (k sech²(kb))
             (unity gain for small u, limits near 1/k, the bias b adds even harmonics)
                                   │
                                   ▼
             DC blocker (one-pole high-pass, dc_hz) ► low shelf ► high shelf ► 2nd-order low-pass
                                   │
                                   ▼
                         output gain 10^(out_db/20)

Six characters: STA_REL6 is the cleanest (drive type 0), STA_REL1 the most driven (drive type 5).
The time constants are kept in the range a 40-unit LSTM learns in about an hour (RMS detector,
attack >= 5 ms, release 90-150 ms, ratio <= 4, moderate saturation).

The makeup gain sets how hard each character drives its saturation at a typical model-input level;
the output gain after the filters makes up for the plug-in's fixed gains around the model (drive
0.8 at the default predrive, trim 0.2, post gain +9 dB plus the drive type's offset), so that the
whole plug-in at its default settings is as loud as its input (see loudness.py). Putting that
level into the makeup instead would drive every saturation 7 dB harder than its character.
"""
import math
import numpy as np
from scipy.signal import lfilter, lfilter_zi  # noqa: F401  (lfilter_zi kept for callers)

SAMPLE_RATE = 48000

# name: parameters.  det_ms: RMS detector time constant; thr_db/ratio/knee_db: static curve;
# attack_ms/release_ms: smoothing of the gain reduction in dB; makeup_db; k/b: saturation;
# dc_hz: DC blocker; ls/hs: shelves (Hz, dB); lp_hz/lp_q: gentle output low-pass.
CHARACTERS = {
    "STA_REL6": dict(det_ms=10.0, thr_db=-10.0, ratio=1.5, knee_db=8.0, attack_ms=10.0, release_ms=150.0,
                     makeup_db=0.0, k=0.25, b=0.10, dc_hz=10.0, ls_hz=100.0, ls_db=0.5,
                     hs_hz=5000.0, hs_db=-0.5, lp_hz=20000.0, lp_q=0.6),
    "STA_REL5": dict(det_ms=10.0, thr_db=-14.0, ratio=2.0, knee_db=8.0, attack_ms=8.0, release_ms=120.0,
                     makeup_db=0.0, k=0.45, b=0.15, dc_hz=10.0, ls_hz=100.0, ls_db=0.8,
                     hs_hz=5000.0, hs_db=-0.8, lp_hz=19000.0, lp_q=0.6),
    "STA_REL4": dict(det_ms=8.0, thr_db=-16.0, ratio=2.5, knee_db=8.0, attack_ms=8.0, release_ms=150.0,
                     makeup_db=0.0, k=0.65, b=0.20, dc_hz=10.0, ls_hz=110.0, ls_db=1.0,
                     hs_hz=5000.0, hs_db=-1.0, lp_hz=18000.0, lp_q=0.6),
    "STA_REL3": dict(det_ms=8.0, thr_db=-18.0, ratio=3.0, knee_db=6.0, attack_ms=6.0, release_ms=120.0,
                     makeup_db=0.0, k=0.90, b=0.25, dc_hz=10.0, ls_hz=110.0, ls_db=1.2,
                     hs_hz=5000.0, hs_db=-1.2, lp_hz=17000.0, lp_q=0.6),
    "STA_REL2": dict(det_ms=6.0, thr_db=-20.0, ratio=3.5, knee_db=6.0, attack_ms=6.0, release_ms=100.0,
                     makeup_db=0.0, k=1.15, b=0.30, dc_hz=10.0, ls_hz=120.0, ls_db=1.5,
                     hs_hz=5000.0, hs_db=-1.5, lp_hz=16000.0, lp_q=0.6),
    "STA_REL1": dict(det_ms=6.0, thr_db=-22.0, ratio=4.0, knee_db=6.0, attack_ms=5.0, release_ms=90.0,
                     makeup_db=0.0, k=1.40, b=0.35, dc_hz=10.0, ls_hz=120.0, ls_db=2.0,
                     hs_hz=5000.0, hs_db=-2.0, lp_hz=15000.0, lp_q=0.6),
}

# Makeup gains: how hard each character drives its saturation. Solved by an earlier loudness.py so
# that each character alone, at -18 LUFS model input, plus its post-gain offset kept its level.
MAKEUP_DB = {"STA_REL6": 0.12, "STA_REL5": 3.31, "STA_REL4": 1.67, "STA_REL3": 4.92, "STA_REL2": 7.41,
             "STA_REL1": 9.87}

# Output gains from loudness.py: the whole plug-in at default settings as loud as its input.
OUTPUT_DB = {"STA_REL6": 7.18, "STA_REL5": 7.0, "STA_REL4": 7.03, "STA_REL3": 6.93, "STA_REL2": 6.87,
             "STA_REL1": 6.77}

# Post-gain offset the plug-in applies after each model (dB).
POST_GAIN_OFFSET_DB = {"STA_REL6": 0.0, "STA_REL5": -2.5, "STA_REL4": 0.0, "STA_REL3": -2.0,
                       "STA_REL2": -3.0, "STA_REL1": -4.0}

MODEL_NAMES = ["STA_REL1", "STA_REL2", "STA_REL3", "STA_REL4", "STA_REL5", "STA_REL6"]


def params(name, makeup_db=None, out_db=None):
    p = dict(CHARACTERS[name])
    p["makeup_db"] = MAKEUP_DB[name] if makeup_db is None else makeup_db
    p["out_db"] = OUTPUT_DB[name] if out_db is None else out_db
    return p


def one_pole_coeff(ms, fs=SAMPLE_RATE):
    return math.exp(-1000.0 / (ms * fs))


def soft_knee_gain_reduction(level_db, thr, ratio, knee):
    """Static curve: gain reduction in dB (<= 0) for a detector level in dB."""
    over = level_db - thr
    gr = np.zeros_like(level_db)
    upper = 2.0 * over > knee
    mid = np.abs(2.0 * over) <= knee
    slope = 1.0 / ratio - 1.0
    gr[upper] = slope * over[upper]
    if knee > 0:
        gr[mid] = slope * (over[mid] + knee / 2.0) ** 2 / (2.0 * knee)
    return gr


def smooth_gain_reduction(gr, attack_ms, release_ms, fs=SAMPLE_RATE):
    """One-pole smoothing in dB: attack while the reduction deepens, release while it recovers."""
    a_att = one_pole_coeff(attack_ms, fs)
    a_rel = one_pole_coeff(release_ms, fs)
    if gr.ndim == 2:  # a batch (rows) at once, stepping through time
        out = np.empty_like(gr)
        s = np.zeros(gr.shape[0])
        for i in range(gr.shape[1]):
            g = gr[:, i]
            s = g + np.where(g < s, a_att, a_rel) * (s - g)
            out[:, i] = s
        return out
    out = [0.0] * len(gr)
    s = 0.0
    for i, g in enumerate(gr.tolist()):
        if g < s:
            s = g + a_att * (s - g)
        else:
            s = g + a_rel * (s - g)
        out[i] = s
    return np.asarray(out)


def saturate(u, k, b):
    return (np.tanh(k * (u + b)) - math.tanh(k * b)) / (k / math.cosh(k * b) ** 2)


def biquad_low_shelf(f, gain_db, fs=SAMPLE_RATE):
    A = 10 ** (gain_db / 40.0)
    w = 2 * math.pi * f / fs
    cw, sw = math.cos(w), math.sin(w)
    alpha = sw / 2 * math.sqrt(2.0)  # shelf slope S = 1
    sa = 2 * math.sqrt(A) * alpha
    b = [A * ((A + 1) - (A - 1) * cw + sa), 2 * A * ((A - 1) - (A + 1) * cw), A * ((A + 1) - (A - 1) * cw - sa)]
    a = [(A + 1) + (A - 1) * cw + sa, -2 * ((A - 1) + (A + 1) * cw), (A + 1) + (A - 1) * cw - sa]
    return np.array(b) / a[0], np.array(a) / a[0]


def biquad_high_shelf(f, gain_db, fs=SAMPLE_RATE):
    A = 10 ** (gain_db / 40.0)
    w = 2 * math.pi * f / fs
    cw, sw = math.cos(w), math.sin(w)
    alpha = sw / 2 * math.sqrt(2.0)
    sa = 2 * math.sqrt(A) * alpha
    b = [A * ((A + 1) + (A - 1) * cw + sa), -2 * A * ((A - 1) + (A + 1) * cw), A * ((A + 1) + (A - 1) * cw - sa)]
    a = [(A + 1) - (A - 1) * cw + sa, 2 * ((A - 1) - (A + 1) * cw), (A + 1) - (A - 1) * cw - sa]
    return np.array(b) / a[0], np.array(a) / a[0]


def biquad_low_pass(f, q, fs=SAMPLE_RATE):
    w = 2 * math.pi * f / fs
    cw, sw = math.cos(w), math.sin(w)
    alpha = sw / (2 * q)
    b = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2]
    a = [1 + alpha, -2 * cw, 1 - alpha]
    return np.array(b) / a[0], np.array(a) / a[0]


def run(x, p, fs=SAMPLE_RATE, return_gr=False):
    """Process a whole signal from rest (zero state). x: float array (or rows of a batch), returns float64."""
    x = np.asarray(x, dtype=np.float64)
    # RMS detector: one-pole mean of x².
    a_det = one_pole_coeff(p["det_ms"], fs)
    power = lfilter([1.0 - a_det], [1.0, -a_det], x * x)
    level_db = 10.0 * np.log10(power + 1e-12)
    gr = soft_knee_gain_reduction(level_db, p["thr_db"], p["ratio"], p["knee_db"])
    gr_s = smooth_gain_reduction(gr, p["attack_ms"], p["release_ms"], fs)
    u = x * 10.0 ** ((gr_s + p["makeup_db"]) / 20.0)
    y = saturate(u, p["k"], p["b"])
    # DC blocker: y[n] = x[n] - x[n-1] + R y[n-1].
    r = math.exp(-2 * math.pi * p["dc_hz"] / fs)
    y = lfilter([1.0, -1.0], [1.0, -r], y)
    for bb, aa in (biquad_low_shelf(p["ls_hz"], p["ls_db"], fs), biquad_high_shelf(p["hs_hz"], p["hs_db"], fs),
                   biquad_low_pass(p["lp_hz"], p["lp_q"], fs)):
        y = lfilter(bb, aa, y)
    y = y * 10.0 ** (p.get("out_db", 0.0) / 20.0)
    if return_gr:
        return y, gr_s
    return y


if __name__ == "__main__":
    # Quick self-check: static curve, gain reduction on a level step, small-signal gain.
    fs = SAMPLE_RATE
    t = np.arange(fs) / fs
    for name in MODEL_NAMES:
        p = params(name)
        x = np.where(t < 0.5, 0.9, 0.05) * np.sin(2 * np.pi * 440 * t)
        y, gr = run(x, p, return_gr=True)
        print(f"{name}: GR at 0.45 s {gr[int(0.45 * fs)]:6.2f} dB, at 0.6 s {gr[int(0.6 * fs)]:6.2f} dB, "
              f"peak out {np.max(np.abs(y)):.3f}")
