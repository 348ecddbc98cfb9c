#!/usr/bin/python3
"""Attack and release timing on tone-burst steps: 10-90 % of the gain change, in ms.

A tone of a frequency with a whole number of samples per period steps from a low to a high peak
level (model input, dBFS) and back. The gain is the output's fundamental over the input's, each
demodulated over exactly one period, in dB: harmonics and the DC blocker's slow transient after a
step (the saturation's bias moves the DC) do not count. Attack is the time from 10 % to
90 % of the gain change after the step up, release the same after the step down; the settled gain
is taken just before each step and at the end of the segment after it.
"""
import numpy as np

FS = 48000
LOW_S, HIGH_S, TAIL_S = 0.8, 0.8, 1.6


def step_signal(freq, low_db, high_db, fs=FS):
    """Low, high, low again. Returns the signal and the two step positions (samples)."""
    n1, n2, n3 = int(LOW_S * fs), int(HIGH_S * fs), int(TAIL_S * fs)
    t = np.arange(n1 + n2 + n3) / fs
    level = np.concatenate([np.full(n1, low_db), np.full(n2, high_db), np.full(n3, low_db)])
    return (10 ** (level / 20) * np.sin(2 * np.pi * freq * t)).astype(np.float32), n1, n1 + n2


def fundamental(x, period):
    """Amplitude of the component at fs/period, over the period ending at each sample."""
    n = np.arange(len(x))
    k = np.ones(period)
    x = np.asarray(x, np.float64)
    c = np.convolve(x * np.cos(2 * np.pi * n / period), k, mode="full")[:len(x)]
    s = np.convolve(x * np.sin(2 * np.pi * n / period), k, mode="full")[:len(x)]
    return 2.0 / period * np.hypot(c, s)


def gain_db(x, y, period):
    return 20 * np.log10((fundamental(y, period) + 1e-20) / (fundamental(x, period) + 1e-20))


def ten_ninety(g, step, end, period, fs=FS):
    """10-90 % time (ms) of the gain change after `step`, settled value from the 50 ms before `end`.
    Returns (ms, change in dB); ms is nan when the change is too small to time."""
    settle = int(0.05 * fs)
    g0 = float(np.mean(g[step - settle - period:step - period]))
    g1 = float(np.mean(g[end - settle:end]))
    change = g1 - g0
    if abs(change) < 1.0:
        return float("nan"), change
    # The first period after the step mixes both levels in the window: time from the step + 1 period.
    f = (g[step + period:end] - g0) / change
    i10 = int(np.argmax(f >= 0.1))
    i90 = int(np.argmax(f >= 0.9))
    if f[i10] < 0.1 or f[i90] < 0.9:
        return float("nan"), change
    return (i90 - i10) * 1000.0 / fs, change


def measure(x, y, freq, up, down, fs=FS):
    """(attack ms, release ms, attack change dB, release change dB) of output y for step signal x."""
    period = int(round(fs / freq))
    g = gain_db(x, y, period)
    att, ca = ten_ninety(g, up, down, period, fs)
    rel, cr = ten_ninety(g, down, len(x), period, fs)
    return att, rel, ca, cr


# The steps the training's checkpoint selection times (1 kHz) and the held-out evaluation adds to.
SELECTION_STEPS = [(1000.0, -30.0, -6.0), (1000.0, -18.0, 6.0), (1000.0, -6.0, 18.0)]
EVALUATION_STEPS = SELECTION_STEPS + [(200.0, -30.0, -6.0), (200.0, -18.0, 6.0), (200.0, -6.0, 18.0)]
