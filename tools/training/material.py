#!/usr/bin/python3
"""Training and validation material, made here and deterministic from a seed (48 kHz, mono).

Blocks of 2-7 s of speech (espeak-ng: several voices, rates, pitches), synthesised drums,
Karplus-Strong plucks, chords, bass lines, log sweeps, tone bursts, white/pink noise and mixes,
each normalised to a peak drawn over the model's whole input range (-60 .. +24 dBFS: the plug-in
feeds the model 2.5 x predrive (up to 2.0) x its input, and hosts pass peaks above 0 dBFS), about
45 % with level automation, separated by gaps of digital silence or a low noise floor. About a
quarter of the blocks are level steps: a loud stretch, then a drop of 6-42 dB into a long quiet
tail (and the other way round), so that release and attack are seen across the range; the loss
weights quiet stretches up (train.py), which the energy of such a tail would otherwise hide.  The validation set uses other seeds,
other voices and other sentences than the training set.
"""
import hashlib
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile
from scipy.signal import lfilter, resample_poly, butter, sosfilt

FS = 48000

TRAIN_VOICES = ["en", "en-us", "en-gb-x-rp", "en-gb-scotland", "de", "fr", "es", "it", "nl", "sv", "pl"]
TRAIN_VARIANTS = ["", "+m1", "+m3", "+m5", "+f1", "+f2", "+f4", "+klatt", "+croak", "+m7"]
VAL_VOICES = ["en-us-nyc", "pt", "cs", "fi"]
VAL_VARIANTS = ["+m2", "+f3", "+f5", "+m6"]

TRAIN_TEXT = [
    "The quick brown fox jumps over the lazy dog near the river bank.",
    "Every morning the old train rattles past the station before sunrise.",
    "Please turn the volume down a little, the neighbours are asleep.",
    "We measured the signal twice and the second result was much cleaner.",
    "Seven silver spoons were sitting on the kitchen table all afternoon.",
    "A warm breeze carried the smell of bread across the quiet square.",
    "She counted one, two, three, four, five, and then shouted go!",
    "Thunder rolled over the hills while the children ran inside.",
    "The engineer adjusted the knob until the needle stopped shaking.",
    "Listen carefully: this sentence starts softly and ends with a bang.",
    "Bright yellow lamps lined the harbour where the fishing boats slept.",
    "Could you repeat that? I did not quite catch the last word.",
    "Heavy rain is expected tonight, with strong winds along the coast.",
    "The choir sang loudly, then whispered the final line of the hymn.",
]
VAL_TEXT = [
    "Maybe the purple umbrella belongs to the gentleman by the door.",
    "Five hundred bicycles crossed the bridge during the festival.",
    "Hold the note, breathe in, and let the chorus carry you home.",
    "Quiet evenings are perfect for reading long adventure novels.",
]


def cache_dir():
    d = os.environ.get("KRS6X_TRAINING_CACHE", os.path.expanduser("~/.cache/krs6x-training"))
    os.makedirs(d, exist_ok=True)
    return d


def speech(text, voice, rate, pitch):
    with tempfile.TemporaryDirectory() as td:
        path = os.path.join(td, "s.wav")
        subprocess.run(["espeak-ng", "-v", voice, "-s", str(rate), "-p", str(pitch), "-w", path, text],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sr, d = wavfile.read(path)
    d = d.astype(np.float64) / 32768.0
    g = np.gcd(FS, sr)
    return resample_poly(d, FS // g, sr // g)


def envelope(n, attack, decay):
    t = np.arange(n) / FS
    return np.minimum(t / max(attack, 1e-4), 1.0) * np.exp(-t / decay)


def drums(rng, dur):
    n = int(dur * FS)
    out = np.zeros(n)
    bpm = rng.uniform(80, 170)
    step = int(FS * 60 / bpm / 4)
    kick_p = rng.random(16) < np.array([.9, 0, .1, 0, .2, 0, .3, .1, .8, 0, .2, 0, .2, .1, .3, 0])
    snare_p = rng.random(16) < np.array([0, 0, 0, 0, .9, 0, 0, .1, 0, 0, .1, 0, .9, 0, .1, .2])
    hat_p = rng.random(16) < 0.6
    kl = int(0.4 * FS)
    t = np.arange(kl) / FS
    f = 45 + 120 * np.exp(-t / 0.03)
    kick = np.sin(2 * np.pi * np.cumsum(f) / FS) * np.exp(-t / rng.uniform(0.08, 0.25))
    sl = int(0.25 * FS)
    sn_b = butter(2, [180, 6000], "bandpass", fs=FS, output="sos")
    hh_b = butter(2, 7000, "highpass", fs=FS, output="sos")
    for i, pos in enumerate(range(0, n, step)):
        s = i % 16
        vel = rng.uniform(0.4, 1.0)
        if kick_p[s]:
            m = min(kl, n - pos)
            out[pos:pos + m] += vel * kick[:m]
        if snare_p[s]:
            m = min(sl, n - pos)
            nz = sosfilt(sn_b, rng.standard_normal(sl)) * envelope(sl, 0.001, rng.uniform(0.05, 0.15))
            tone = 0.5 * np.sin(2 * np.pi * 190 * np.arange(sl) / FS) * envelope(sl, 0.001, 0.05)
            out[pos:pos + m] += vel * 0.8 * (nz + tone)[:m]
        if hat_p[s]:
            hl = int(0.08 * FS)
            m = min(hl, n - pos)
            out[pos:pos + m] += vel * 0.3 * (sosfilt(hh_b, rng.standard_normal(hl)) * envelope(hl, 0.0005, 0.02))[:m]
    return out


def pluck(rng, f0, n, decay=0.996):
    N = max(2, int(FS / f0))
    exc = np.zeros(n)
    exc[:N] = rng.uniform(-1, 1, N)
    a = np.zeros(N + 2)
    a[0] = 1.0
    a[N] = -decay / 2
    a[N + 1] = -decay / 2
    return lfilter([1.0], a, exc)


def plucks(rng, dur):
    n = int(dur * FS)
    out = np.zeros(n)
    pos = 0
    while pos < n:
        f0 = 55 * 2 ** (rng.integers(12, 48) / 12)
        ln = min(int(rng.uniform(0.3, 2.0) * FS), n - pos)
        out[pos:pos + ln] += pluck(rng, f0, ln, rng.uniform(0.990, 0.999))
        pos += int(rng.uniform(0.1, 0.6) * FS)
    return out


def tone(f, n, harmonics, rng):
    t = np.arange(n) / FS
    y = np.zeros(n)
    ph = rng.uniform(0, 2 * np.pi)
    for h in range(1, harmonics + 1):
        if f * h < 20000:
            y += np.sin(2 * np.pi * f * h * t + ph * h) / h
    return y


def chords(rng, dur):
    n = int(dur * FS)
    out = np.zeros(n)
    pos = 0
    while pos < n:
        ln = min(int(rng.uniform(0.5, 2.0) * FS), n - pos)
        root = 110 * 2 ** (rng.integers(0, 24) / 12)
        env = envelope(ln, rng.uniform(0.002, 0.1), rng.uniform(0.3, 3.0))
        for iv in [0, rng.choice([3, 4]), 7, rng.choice([10, 11, 12])]:
            out[pos:pos + ln] += 0.3 * tone(root * 2 ** (iv / 12), ln, rng.integers(1, 12), rng) * env
        pos += ln
    return out


def bass(rng, dur):
    n = int(dur * FS)
    out = np.zeros(n)
    pos = 0
    while pos < n:
        ln = min(int(rng.uniform(0.1, 0.6) * FS), n - pos)
        f = 30 * 2 ** (rng.integers(0, 24) / 12)
        out[pos:pos + ln] += tone(f, ln, rng.integers(1, 20), rng) * envelope(ln, 0.003, rng.uniform(0.1, 1.0))
        pos += ln
    sos = butter(2, rng.uniform(300, 2000), "lowpass", fs=FS, output="sos")
    return sosfilt(sos, out)


def sweep(rng, dur):
    n = int(dur * FS)
    t = np.arange(n) / FS
    f1, f2 = 20.0, 20000.0
    if rng.random() < 0.5:
        f1, f2 = f2, f1
    k = np.log(f2 / f1) / dur
    return np.sin(2 * np.pi * f1 * (np.exp(k * t) - 1) / k)


def bursts(rng, dur):
    """Tone bursts with level steps (loud then quiet), for attack and release."""
    n = int(dur * FS)
    out = np.zeros(n)
    pos = 0
    while pos < n:
        ln = min(int(rng.uniform(0.15, 0.8) * FS), n - pos)
        f = rng.uniform(60, 4000)
        lvl = 10 ** (rng.uniform(-36, 0) / 20)
        out[pos:pos + ln] = lvl * np.sin(2 * np.pi * f * np.arange(ln) / FS)
        pos += ln
    return out


def steps(rng, dur):
    """Level steps with absolute levels: loud stretches, then drops of 6-42 dB into long quiet tails.

    The source is a tone (with harmonics), noise, or a music excerpt; levels are peak dBFS at the
    model input, the loud ones anywhere in -36 .. +24."""
    n = int(dur * FS)
    src = rng.choice(["tone", "tone", "noise", "music"])
    if src == "tone":
        y = tone(rng.uniform(40, 5000), n, int(rng.integers(1, 6)), rng)
    elif src == "noise":
        y = noise(rng, dur)
    else:
        y = drums(rng, dur) + rng.uniform(0.2, 1) * bass(rng, dur) + rng.uniform(0, 0.6) * chords(rng, dur)
    y = y / (np.max(np.abs(y)) + 1e-12)
    gain = np.empty(n)
    pos = 0
    while pos < n:
        hi = rng.uniform(-36, 24)
        lo = hi - rng.uniform(6, 42)
        a = int(rng.uniform(0.1, 1.2) * FS)
        b = int(rng.uniform(0.8, 3.0) * FS)
        seg = np.concatenate([np.full(a, hi), np.full(b, lo)])
        if rng.random() < 0.3:  # quiet first: the attack at the step up
            seg = seg[::-1]
        m = min(len(seg), n - pos)
        gain[pos:pos + m] = seg[:m]
        pos += m
    return y * 10 ** (gain / 20)


def noise(rng, dur):
    n = int(dur * FS)
    w = rng.standard_normal(n)
    if rng.random() < 0.5:
        # Pink-ish noise (Kellet's economy filter).
        w = lfilter([0.049922035, -0.095993537, 0.050612699, -0.004408786],
                    [1, -2.494956002, 2.017265875, -0.522189400], w)
    return w * envelope(n, rng.uniform(0.001, 0.5), 1e9)


def automation(rng, n):
    """Level automation in dB: piecewise-linear ramps and steps over +-6 .. +-24 dB."""
    pts = rng.integers(2, 6)
    xs = np.sort(rng.integers(0, n, pts))
    xs = np.concatenate([[0], xs, [n - 1]])
    ys = rng.uniform(-rng.uniform(6, 24), 0, len(xs))
    if rng.random() < 0.4:  # steps instead of ramps
        idx = np.searchsorted(xs, np.arange(n), side="right") - 1
        db = ys[idx]
    else:
        db = np.interp(np.arange(n), xs, ys)
    return 10 ** (db / 20)


class SpeechPool:
    def __init__(self, rng, voices, variants, texts, count):
        self.clips = []
        for _ in range(count):
            v = rng.choice(voices) + rng.choice(variants)
            self.clips.append(speech(rng.choice(texts), v, int(rng.integers(110, 261)), int(rng.integers(10, 91))))

    def take(self, rng, dur):
        n = int(dur * FS)
        out = np.zeros(n)
        pos = 0
        while pos < n:
            c = self.clips[rng.integers(len(self.clips))]
            m = min(len(c), n - pos)
            out[pos:pos + m] = c[:m]
            pos += m + int(rng.uniform(0.0, 0.3) * FS)
        return out


def make_block(rng, pool, dur):
    kind = rng.choice(["speech", "speech", "drums", "plucks", "chords", "bass", "sweep", "bursts", "noise",
                       "mix", "mix", "speechmix", "steps", "steps", "steps", "steps"])
    if kind == "steps":
        return kind, steps(rng, max(dur, 3.0))
    gen = {"speech": lambda: pool.take(rng, dur), "drums": lambda: drums(rng, dur),
           "plucks": lambda: plucks(rng, dur), "chords": lambda: chords(rng, dur),
           "bass": lambda: bass(rng, dur), "sweep": lambda: sweep(rng, dur),
           "bursts": lambda: bursts(rng, dur), "noise": lambda: noise(rng, dur)}
    if kind == "mix":
        y = drums(rng, dur) + rng.uniform(0.2, 1) * bass(rng, dur) + rng.uniform(0, 0.6) * chords(rng, dur)
    elif kind == "speechmix":
        sp = pool.take(rng, dur)
        bed = drums(rng, dur) + plucks(rng, dur)
        y = sp / (np.max(np.abs(sp)) + 1e-12) + rng.uniform(0.05, 0.3) * bed / (np.max(np.abs(bed)) + 1e-12)
    else:
        y = gen[kind]()
    y = y / (np.max(np.abs(y)) + 1e-12)
    if rng.random() < 0.45:
        y = y * automation(rng, len(y))
        y = y / (np.max(np.abs(y)) + 1e-12)
    return kind, y * 10 ** (rng.uniform(-60, 24) / 20)


def build(seconds, seed, validation=False):
    rng = np.random.default_rng(seed)
    voices, variants, texts = (VAL_VOICES, VAL_VARIANTS, VAL_TEXT) if validation else \
        (TRAIN_VOICES, TRAIN_VARIANTS, TRAIN_TEXT)
    pool = SpeechPool(rng, voices, variants, texts, 12 if validation else 40)
    parts = []
    total = 0
    n_target = int(seconds * FS)
    while total < n_target:
        _, y = make_block(rng, pool, rng.uniform(2, 7))
        parts.append(y)
        total += len(y)
        r = rng.random()
        if r < 0.3:
            gap = int(rng.uniform(0.1, 1.0) * FS)
            g = np.zeros(gap)
            if rng.random() < 0.5:
                g = rng.standard_normal(gap) * 10 ** (rng.uniform(-90, -60) / 20)
            parts.append(g)
            total += gap
    return np.concatenate(parts)[:n_target].astype(np.float32)


def load(kind):
    """Training set (480 s, seed 1) or validation set (90 s, seed 1001), cached."""
    seconds, seed, val = (480, 1, False) if kind == "train" else (90, 1001, True)
    tag = hashlib.sha1(open(__file__, "rb").read()).hexdigest()[:10]
    path = os.path.join(cache_dir(), f"material_{kind}_{tag}.npy")
    if os.path.exists(path):
        return np.load(path)
    x = build(seconds, seed, val)
    np.save(path + ".tmp.npy", x)
    os.replace(path + ".tmp.npy", path)
    return x


def validation_clip():
    """~3.6 s held-out clip: quiet speech, loud speech, drums, then a level step-down for release."""
    rng = np.random.default_rng(4242)
    pool = SpeechPool(rng, VAL_VOICES, VAL_VARIANTS, VAL_TEXT, 3)

    def norm(y, db):
        return y / (np.max(np.abs(y)) + 1e-12) * 10 ** (db / 20)

    parts = [norm(pool.take(rng, 0.7), -32),  # quiet speech
             norm(pool.take(rng, 0.9), 6),     # loud speech
             norm(drums(rng, 0.9), 0)]         # drums
    n = int(1.1 * FS)
    t = np.arange(n) / FS
    step = np.where(t < 0.35, 10 ** (8 / 20), 10 ** (-18 / 20))  # 26 dB step-down
    parts.append(step * np.sin(2 * np.pi * 220 * t) * 0.9)
    return np.concatenate(parts).astype(np.float32)


if __name__ == "__main__":
    import time
    t0 = time.time()
    for k in ("train", "val"):
        x = load(k)
        print(k, len(x) / FS, "s", "peak", 20 * np.log10(np.max(np.abs(x))), "dBFS", f"{time.time() - t0:.1f} s")
    sys.exit(0)
