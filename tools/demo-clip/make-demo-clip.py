#!/usr/bin/env python3
"""Makes the demo clip: a few spoken sentences (espeak-ng) over a synthesised drum loop.

48 kHz, stereo, 16-bit PCM WAV, about 13 s. Everything is made here from fixed seeds, so the same
espeak-ng version gives the same file byte for byte. Nothing is downloaded.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile
from scipy.signal import butter, resample_poly, sosfilt

RATE = 48000
TEMPO_BPM = 104.0
BARS = 6
STEPS_PER_BAR = 16

SPEECH = (
    "This is K R S six X, a drive and dynamics stage run by a trained neural network. "
    "Six drive types, from gentle warmth to heavy grit. "
    "Listen to how each one shapes this voice, and the drums behind it."
)

# One bar of sixteenth notes: kick, snare, closed hat, open hat.
KICK = "x.....x...x....."
SNARE = "....x.......x..x"
HAT = "x.x.x.x.x.x.x.x."
OPEN_HAT = ".......x.......x"


def speech_track(text, voice, words_per_minute):
    """Speaks the text with espeak-ng and returns it as float samples at RATE."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "speech.wav")
        subprocess.run(
            ["espeak-ng", "-v", voice, "-s", str(words_per_minute), "-w", path, text],
            check=True,
        )
        rate, samples = wavfile.read(path)
    samples = samples.astype(np.float64) / 32768.0
    if samples.ndim > 1:
        samples = samples.mean(axis=1)
    # espeak-ng speaks at 22050 Hz: 48000 / 22050 = 320 / 147.
    if rate != 22050:
        raise SystemExit(f"espeak-ng wrote {rate} Hz, expected 22050 Hz")
    return resample_poly(samples, 320, 147)


def envelope(length_s, decay_s):
    t = np.arange(int(length_s * RATE)) / RATE
    return t, np.exp(-t / decay_s)


def kick(rng):
    t, env = envelope(0.45, 0.12)
    # The pitch falls from 140 Hz to 48 Hz; the phase is the integral of the frequency.
    freq = 48.0 + 92.0 * np.exp(-t / 0.035)
    phase = 2.0 * np.pi * np.cumsum(freq) / RATE
    click = rng.standard_normal(t.size) * np.exp(-t / 0.002) * 0.3
    return (np.sin(phase) * env + click) * 0.9


def snare(rng):
    t, env = envelope(0.3, 0.06)
    noise = sosfilt(butter(2, [1200, 7000], "bandpass", fs=RATE, output="sos"), rng.standard_normal(t.size))
    tone = np.sin(2.0 * np.pi * 185.0 * t) * np.exp(-t / 0.04)
    return (noise * env * 0.9 + tone * 0.5) * 0.7


def hat(rng, decay_s):
    t, env = envelope(decay_s * 6.0, decay_s)
    noise = sosfilt(butter(4, 7000, "highpass", fs=RATE, output="sos"), rng.standard_normal(t.size))
    return noise * env * 0.15


def place(track, sound, start, gain):
    end = min(track.size, start + sound.size)
    if start < end:
        track[start:end] += sound[: end - start] * gain


def drum_loop(total_samples):
    """Returns (left, right) drum tracks: snare a little left, hats a little right."""
    rng = np.random.RandomState(6)
    sounds = {
        "kick": kick(rng),
        "snare": snare(rng),
        "hat": hat(rng, 0.015),
        "open": hat(rng, 0.09),
    }
    left = np.zeros(total_samples)
    right = np.zeros(total_samples)
    step_samples = 60.0 / TEMPO_BPM / 4.0 * RATE
    pans = {"kick": 0.5, "snare": 0.4, "hat": 0.65, "open": 0.65}
    patterns = {"kick": KICK, "snare": SNARE, "hat": HAT, "open": OPEN_HAT}
    for bar in range(BARS):
        for step in range(STEPS_PER_BAR):
            start = int(round((bar * STEPS_PER_BAR + step) * step_samples))
            for name, pattern in patterns.items():
                if pattern[step] != "x":
                    continue
                # Off-beat hats a touch softer, so the loop swings a little.
                accent = 0.7 if name == "hat" and step % 4 == 2 else 1.0
                pan = pans[name]
                place(left, sounds[name], start, accent * np.sqrt(1.0 - pan))
                place(right, sounds[name], start, accent * np.sqrt(pan))
    return left, right


def make_clip(text, voice, words_per_minute):
    speech = speech_track(text, voice, words_per_minute)
    loop_seconds = BARS * STEPS_PER_BAR * 60.0 / TEMPO_BPM / 4.0
    speech_start = int(0.6 * RATE)
    total = max(int(loop_seconds * RATE), speech_start + speech.size + int(0.4 * RATE))
    left, right = drum_loop(total)

    voice_track = np.zeros(total)
    voice_track[speech_start : speech_start + speech.size] = speech / max(np.max(np.abs(speech)), 1e-9)

    # Speech in front, drums behind it; a short fade at both ends so the clip starts and stops cleanly.
    drums_gain = 0.45 / max(np.max(np.abs(left)), np.max(np.abs(right)), 1e-9)
    mix = np.stack([voice_track * 0.6 + left * drums_gain, voice_track * 0.6 + right * drums_gain], axis=1)
    fade = int(0.02 * RATE)
    ramp = np.linspace(0.0, 1.0, fade)[:, None]
    mix[:fade] *= ramp
    mix[-fade:] *= ramp[::-1]

    # Peak at -3 dBFS.
    mix *= 10.0 ** (-3.0 / 20.0) / np.max(np.abs(mix))
    return np.round(mix * 32767.0).astype(np.int16)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", required=True, help="WAV file to write")
    parser.add_argument("--text", default=SPEECH, help="what the voice says")
    parser.add_argument("--voice", default="en-gb", help="espeak-ng voice")
    parser.add_argument("--speed", type=int, default=165, help="words per minute")
    args = parser.parse_args()

    clip = make_clip(args.text, args.voice, args.speed)
    folder = os.path.dirname(os.path.abspath(args.output))
    os.makedirs(folder, exist_ok=True)
    wavfile.write(args.output, RATE, clip)
    print(f"demo clip: {args.output} ({clip.shape[0] / RATE:.1f} s, {RATE} Hz, stereo)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
