#!/usr/bin/python3
"""The plug-in's fixed chain around the model, as the processor runs it (one channel, settled gains).

  out = wet * post * LP20k(0.2 * HP35(M(2.5 * predrive * HP20(in)))) + dry * in

HP20 and LP20k are JUCE's first-order filters, HP35 its second-order Butterworth high-pass (all
bilinear, prewarped); post = 10^((postgain + 9 + offset) / 20). The fade after a model load and the
gain ramps are left out: this is the chain once they have run.
"""
import math

import numpy as np
from scipy.signal import lfilter

import teacher

TRIM = 0.2
POST_HEADROOM_DB = 9.0
DEFAULT_PREDRIVE = 0.32
FS = teacher.SAMPLE_RATE


def first_order_high_pass(f, fs=FS):
    n = math.tan(math.pi * f / fs)
    return [1.0 / (n + 1.0), -1.0 / (n + 1.0)], [1.0, (n - 1.0) / (n + 1.0)]


def first_order_low_pass(f, fs=FS):
    n = math.tan(math.pi * f / fs)
    return [n / (n + 1.0), n / (n + 1.0)], [1.0, (n - 1.0) / (n + 1.0)]


def second_order_high_pass(f, fs=FS, q=1.0 / math.sqrt(2.0)):
    n = 1.0 / math.tan(math.pi * f / fs)
    c1 = 1.0 / (1.0 + n / q + n * n)
    return [c1 * n * n, -2.0 * c1 * n * n, c1 * n * n], [1.0, c1 * 2.0 * (1.0 - n * n), c1 * (1.0 - n / q + n * n)]


def low_pass_cutoff(fs=FS):
    return min(20000.0, 20000.0 * fs / 44100.0)


def model_input(x, predrive=DEFAULT_PREDRIVE, fs=FS):
    """What the model sees for plug-in input x."""
    return 2.5 * predrive * lfilter(*first_order_high_pass(20.0, fs), np.asarray(x, dtype=np.float64))


def after_model(m, name, postgain_db=0.0, fs=FS):
    """The wet path after the model output m: HP35, trim, LP20k, post gain."""
    y = lfilter(*second_order_high_pass(35.0, fs), np.asarray(m, dtype=np.float64))
    y = lfilter(*first_order_low_pass(low_pass_cutoff(fs), fs), TRIM * y)
    return y * 10 ** ((postgain_db + POST_HEADROOM_DB + teacher.POST_GAIN_OFFSET_DB[name]) / 20)


def run(x, name, model, predrive=DEFAULT_PREDRIVE, postgain_db=0.0, mix=100.0, fs=FS):
    """The plug-in's output for x; model maps the model input (float64 array) to its output."""
    wet = after_model(model(model_input(x, predrive, fs)), name, postgain_db, fs)
    return mix / 100.0 * wet + (1.0 - mix / 100.0) * np.asarray(x, dtype=np.float64)


def teacher_model(name, **kw):
    p = teacher.params(name, **kw)
    return lambda m: teacher.run(m, p)
