#!/usr/bin/env python3
"""Writes QUILLET's eight sound effects into assets/sounds/ (16-bit mono WAV, 22050 Hz).

The effects are synthesised from sine tones, noise and envelopes, so they are ours to
ship and small. The output is deterministic: running the script again gives the same
bytes. Usage: tools/gen_sounds.py [output folder]
"""

import math
import random
import struct
import sys
import wave
from pathlib import Path

RATE = 22050


def tone(freq, seconds, volume=1.0, attack=0.004, decay=8.0, freq_end=None):
    """A sine tone with a short attack and an exponential decay; optionally gliding."""
    n = int(RATE * seconds)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = freq if freq_end is None else freq + (freq_end - freq) * (i / n)
        phase += 2 * math.pi * f / RATE
        env = min(1.0, t / attack) * math.exp(-decay * t)
        # A little of the octave gives the tone some body.
        out.append(volume * env * (math.sin(phase) + 0.25 * math.sin(2 * phase)))
    return out


def noise(seconds, volume=1.0, decay=20.0, seed=1, smooth=0.6):
    """Low-passed noise with a fast attack and an exponential decay."""
    rng = random.Random(seed)
    n = int(RATE * seconds)
    out = []
    last = 0.0
    for i in range(n):
        t = i / RATE
        last = smooth * last + (1 - smooth) * rng.uniform(-1, 1)
        env = min(1.0, t / 0.003) * math.exp(-decay * t)
        out.append(volume * env * last)
    return out


def mix(*parts):
    """Mixes (offset in seconds, samples) pairs."""
    length = max(int(off * RATE) + len(s) for off, s in parts)
    out = [0.0] * length
    for off, s in parts:
        start = int(off * RATE)
        for i, v in enumerate(s):
            out[start + i] += v
    return out


def fade_out(samples, seconds=0.01):
    n = min(len(samples), int(RATE * seconds))
    for i in range(n):
        samples[len(samples) - 1 - i] *= i / n
    return samples


def write(path, samples, peak=0.8):
    top = max(abs(v) for v in samples) or 1.0
    scale = peak * 32767 / top
    data = b"".join(struct.pack("<h", int(round(v * scale))) for v in fade_out(samples))
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)


EFFECTS = {
    "tick.wav": lambda: write_args(tone(1760, 0.035, decay=90), 0.55),
    "untick.wav": lambda: write_args(tone(1175, 0.035, decay=90), 0.5),
    "shuffle.wav": lambda: write_args(
        mix((0.0, noise(0.06, seed=2)), (0.05, noise(0.06, seed=3)), (0.1, noise(0.07, seed=4))), 0.5),
    "swipe.wav": lambda: write_args(
        mix((0.0, noise(0.12, decay=18, seed=5, smooth=0.3)), (0.0, tone(500, 0.12, 0.4, decay=20, freq_end=1400))),
        0.45),
    "word_end.wav": lambda: write_args(mix((0.0, tone(880, 0.18, decay=18)), (0.07, tone(1319, 0.2, decay=16))), 0.6),
    "check_success.wav": lambda: write_args(
        mix((0.0, tone(1047, 0.16, decay=14)), (0.08, tone(1319, 0.16, decay=14)), (0.16, tone(1568, 0.26, decay=10))),
        0.65),
    "check_miss.wav": lambda: write_args(mix((0.0, tone(392, 0.16, decay=12)), (0.12, tone(311, 0.24, decay=10))), 0.6),
    "finish.wav": lambda: write_args(
        mix(
            (0.0, tone(784, 0.2, decay=10)),
            (0.12, tone(988, 0.2, decay=10)),
            (0.24, tone(1175, 0.2, decay=10)),
            (0.36, tone(1568, 0.55, decay=5)),
            (0.36, tone(1175, 0.55, 0.5, decay=5)),
        ),
        0.7,
    ),
}


def write_args(samples, peak):
    return samples, peak


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "assets" / "sounds"
    folder.mkdir(parents=True, exist_ok=True)
    for name, make in EFFECTS.items():
        samples, peak = make()
        write(folder / name, samples, peak)


if __name__ == "__main__":
    main()
